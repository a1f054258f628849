// The wildcard match that selects archive entries (FileSpec against an
// entry name or an output path).
#pragma once

#include <string>

// The FileSpec test: A and B may both hold "*" and "?"; letters compare
// without regard to ASCII case. With NamesOnly only the name parts (after the
// last "\" or ":") are compared.
bool WildcardMatch(const std::string& A, const std::string& B, bool NamesOnly);
