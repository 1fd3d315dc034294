#!/usr/bin/env python3
"""Writes the seed corpora of the programs' own files:
database_load_fuzz (QVSample's Database.db), sample_settings_fuzz (QVSample's
settings file) and version_block_fuzz (the version block of a program file),
each sound and spoilt.

The files with hash names beside these seeds are the inputs that twelve
minutes of fuzzing each added to the seeds' coverage (libFuzzer -merge=1).

Run from this folder: python3 make_program_file_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ------------------------------------------------------------ Database.db

def record(name, blob, name_length=None, blob_size=None):
    encoded = name.encode("utf-16-le") if isinstance(name, str) else name
    n = len(encoded) if name_length is None else name_length
    s = len(blob) if blob_size is None else blob_size
    return struct.pack("<i", n) + encoded + struct.pack("<i", s) + blob


def database(records, count=None):
    return struct.pack("<i", len(records) if count is None else count) + b"".join(records)


def database_seeds():
    box = record("Box", bytes([1, 2, 3]))
    cup = record("Cup", bytes(range(40)))
    seeds = {
        "empty": b"",
        "short_count": b"\x01\x00",
        "count_zero": database([]),
        "box": database([box]),
        "two_records": database([box, cup]),
        "count_above_records": database([box], count=3),
        "negative_count": database([], count=-1),
        "odd_name_length": database([record("Box", b"\x01", name_length=5)]) + b"\x00" * 8,
        "negative_name_length": database([record("", b"", name_length=-2)]),
        "huge_blob_size": database([record("Big", b"\x00" * 4, blob_size=0x7FFFFFFF)]),
        "name_with_nul": database([record("Box\0lid", b"\x05")]),
        "surrogate_pair_name": database([record("Cup \U0001F375", b"\x07\x08")]),
        "lone_surrogate_name": database([record(b"\x00\xd8A\x00", b"\x09")]),
        "cut_in_blob": database([box, cup])[:-5],
    }
    for name, data in seeds.items():
        write("database_load", name, data)


# ------------------------------------------------------------- settings

def settings_seeds():
    seeds = {
        "defaults": (
            "ActiveShapeColor=green\nInactiveShapeColor=yellow\nMatchingThreshold=50\n"
            "UseGeneralization=0\nAutoGenThreshold=1\nGeneralizationThreshold=50\nEnhanceMask=1\n"
            "UseTracking=1\nRecSpeed=2\nTransformType=0\nLrnMode=1\nShowHowToHelp=1\n"),
        "css_colours": "ActiveShapeColor=rgb(12, 200, 7)\nInactiveShapeColor=#FF00aa\n",
        "rgba_and_spaces": "ActiveShapeColor =  rgba( 1 ,2,3, 0.5 )  \nInactiveShapeColor=MAGENTA\n",
        "bad_colours": "ActiveShapeColor=rgb(256,0,0)\nInactiveShapeColor=#12345\n",
        "huge_numbers": "MatchingThreshold=99999999999999999999\nGeneralizationThreshold=-2147483649\nRecSpeed=7\n",
        "groups_and_comments": "; comment\n# another\n[Window]\nShowHowToHelp=0\n[]\nMatchingThreshold=3\n",
        "quotes_and_escapes": 'ActiveShapeColor="green"\nInactiveShapeColor=\\"red\\t\\\nUseTracking=true\n',
        "duplicate_keys": "MatchingThreshold=10\nMatchingThreshold=90\n=\n==\nkey without value\n",
        "not_text": bytes([0xFF, 0xFE, 0x00, 0x41, 0x0A, 0xC3, 0x28, 0x3D, 0x0A]),
    }
    for name, data in seeds.items():
        write("sample_settings", name, data)


# ---------------------------------------------------------- version block

MAGIC = b"TXVERSION1\0"


def block(entries, final_empty_key=True):
    body = MAGIC + b"".join(k.encode() + b"\0" + v.encode() + b"\0" for k, v in entries)
    return body + (b"\0" if final_empty_key else b"")


def elf_with(section):
    """A 64-bit little-endian ELF file with the txversion section."""
    names = b"\0.shstrtab\0txversion\0"
    names_at = 64
    section_at = names_at + len(names)
    headers_at = (section_at + len(section) + 7) & ~7
    header = bytearray(64)
    header[0:7] = b"\x7fELF\x02\x01\x01"
    struct.pack_into("<Q", header, 0x28, headers_at)
    struct.pack_into("<HHH", header, 0x3A, 64, 3, 1)
    body = bytes(header) + names + section
    body += b"\0" * (headers_at - len(body))

    def section_header(name, offset, size):
        h = bytearray(64)
        struct.pack_into("<I", h, 0, name)
        struct.pack_into("<QQ", h, 24, offset, size)
        return bytes(h)

    return body + bytes(64) + section_header(1, names_at, len(names)) + section_header(11, section_at, len(section))


def version_seeds():
    p = "\\StringFileInfo\\040904e4\\"
    sound = [("\\VarFileInfo\\Translation", "040904e4"),
             (p + "FileDescription", "Quorvane demo Lite 2.0"),
             (p + "FileVersion", "2, 0, 0, 0"),
             (p + "LegalCopyright", "(c) the authors")]
    seeds = {
        "sound": block(sound),
        "two_translations": block([("\\VarFileInfo\\Translation", "040904e4 04070000"),
                                   (p + "FileVersion", "1.0"),
                                   ("\\StringFileInfo\\04070000\\FileVersion", "2.0")]),
        "without_final_empty_key": block(sound, final_empty_key=False),
        "value_not_terminated": block(sound, final_empty_key=False)[:-1],
        "key_without_value": MAGIC + b"\\VarFileInfo\\Translation\0",
        "magic_only": MAGIC,
        "bad_translation_text": block([("\\VarFileInfo\\Translation", "0409zz 1")]),
        "sound_elf": elf_with(block(sound)),
        "elf_without_final_empty_key": elf_with(block(sound, final_empty_key=False)),
    }
    for name, data in seeds.items():
        write("version_block", name, data)


database_seeds()
settings_seeds()
version_seeds()
