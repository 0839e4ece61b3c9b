#pragma once

#include <QPixmap>

namespace kelvarin::purgelet {

// The cache cleaner's picture: a broom sweeping over a blue tile, with two sparkles.
QPixmap drawCleanerIcon(int size);

} // namespace kelvarin::purgelet
