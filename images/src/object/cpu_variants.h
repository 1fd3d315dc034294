// Functions compiled twice, for AVX2 and for any x86-64 processor, of which
// the loader picks one as the program starts.
//
// The loader runs that choice before anything else, so a ThreadSanitizer
// build, whose instrumented code may not run before the sanitizer itself is
// ready, cannot even start with such functions: it keeps the plain variant.
#pragma once

#if defined(TX_TSAN_BUILD)
#define TX_AVX2_VARIANTS
#else
#define TX_AVX2_VARIANTS __attribute__((target_clones("avx2", "default")))
#endif
