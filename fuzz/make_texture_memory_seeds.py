#!/usr/bin/env python3
"""Writes the seed corpora of texture_template_fuzz and associative_memory_fuzz.

Run from this folder: python3 make_texture_memory_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


# ------------------------------------------------------- texture templates

def texture(count, size_word=None, values=None):
    values = values if values is not None else [i * 37.5 for i in range(count)]
    size = 24 + 4 * count if size_word is None else size_word
    return struct.pack("<iIiiii", 6, size, 1, count, 16, 6) + struct.pack("<%df" % len(values), *values)


write("texture_template", "values96.bin", texture(96))
write("texture_template", "values10.bin", texture(10))
write("texture_template", "zeros96.bin", texture(96, values=[0.0] * 96))
write("texture_template", "count1000.bin", struct.pack("<iIiiii", 6, 4024, 1, 1000, 16, 6) + bytes(384))
write("texture_template", "size396.bin", texture(96, size_word=396))
write("texture_template", "header_only.bin", texture(96)[:24])

# ----------------------------------------------------- associative memory
# 80 x 80 patches: cells per node at depths 0 to 3.
CELLS = [1, 9, 49, 225]


def node(record_id, data, children=(), cell=0, depth=0):
    out = struct.pack("<Iqqqq", len(children), record_id, 0, 0, data)
    out += struct.pack("<%dh" % CELLS[depth], *([cell if depth else 0] * CELLS[depth]))
    count, cell_bytes = 1, 2 * CELLS[depth]
    for child in children:
        c_out, c_count, c_cells = child(depth + 1)
        out += c_out
        count += c_count
        cell_bytes += c_cells
    return out, count, cell_bytes


def child(record_id, data, children=(), cell=0):
    return lambda depth: node(record_id, data, children, cell, depth)


def memory(tree, deepest=0, counter=1, tag=4, node_count=None):
    body, count, cell_bytes = tree
    header = struct.pack("<IiiiihhiqQ", 44 + len(body), 80, 80, tag, cell_bytes, deepest, 3,
                         count if node_count is None else node_count, counter, 0)
    return header + body


write("associative_memory", "fresh80.bin", memory(node(1, 0)))
leaves = child(2, 5, [child(3, 5, [child(4, 5, cell=3), child(5, 7, cell=-4)]),
                      child(6, 9, [child(7, 5)])])
write("associative_memory", "tree.bin", memory(node(1, 5, [leaves]), deepest=3, counter=7))
write("associative_memory", "tag3.bin", memory(node(1, 0), tag=3))
write("associative_memory", "two_nodes_announced.bin", memory(node(1, 0), node_count=2))
write("associative_memory", "cut_short.bin", memory(node(1, 5, [leaves]), deepest=3, counter=7)[:-10])
