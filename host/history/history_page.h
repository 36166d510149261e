// How many entries one page of the history holds: what a reader gets when it does not say, and
// the most it may ask for. The HTTP endpoint, its description and the command line use these.
#pragma once

namespace qiro::host {

constexpr int kDefaultHistoryPage = 50;
constexpr int kLargestHistoryPage = 200;

}  // namespace qiro::host
