// Stands in for the execution probe of the SSE2 instruction set.
#pragma once

namespace win32 {

// True when the processor runs SSE2 code. The environment variable
// TX_TEST_NO_SSE2=1 makes it answer false, so tests can reach the paths
// taken on processors without SSE2.
bool ProcessorHasSse2();

}  // namespace win32
