#pragma once

#include "sim/catalogue_types.h"
#include "sim/sim_random.h"

namespace quillet::sim {

// Gives the item characters GBK lacks, as sellers write them: symbols, fractions, emoji with
// their joiners, Latin and Korean letters, rare Chinese characters. They go into its title (on
// its pages as well, which carry them as GB18030's four-byte sequences under their GBK label,
// as a marketplace's pages do), its property names, both descriptions and a few other texts of
// its answer (UTF-8), together with what the tool's mapping makes of them.
void addUnicodeCharacters(ItemFacts& item, SimRandom& random);

}  // namespace quillet::sim
