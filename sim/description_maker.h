#pragma once

#include <functional>

#include "sim/catalogue_types.h"
#include "sim/sim_random.h"

namespace quillet::sim {

// Makes a picture on the marketplace's picture host or, with `marketplace` false, on a foreign
// one (whose address may carry a query).
using PictureSource = std::function<PictureFacts(bool marketplace)>;

// Writes the item's description and wireless description as the item answer holds them (HTML
// with its "<", ">" and quotes in entity form, "&" of the HTML as "&amp;") together with their
// cleaned forms, and lists their pictures.
void makeDescriptions(ItemFacts& item, SimRandom& random, const PictureSource& newPicture);

}  // namespace quillet::sim
