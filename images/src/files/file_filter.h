// Matching a file name against a format's file filter.
#pragma once

namespace tx::files {

// True when one of the ';'-separated entries of filter matches the end of
// name. An entry is '*' followed by the ending it asks for ("*.jpeg"); ASCII
// letters compare without regard to case; any further '*' or '?' makes the
// entry fail; "*" alone matches every name.
bool fileFilterMatches(const wchar_t* filter, const wchar_t* name);

}  // namespace tx::files
