// A look-up's result as text, laid out as dig lays out its answers: a
// header and flags line per answer, its sections with one record per line
// in presentation format, and the query time, server and size.
#pragma once

#include <string>

#include "DnsLookup.h"

std::string DnsResultText(const TDnsResult& result);
