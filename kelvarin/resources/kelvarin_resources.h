// The program's pictures (":/toolbar/0.png" ... ":/toolbar/8.png" but 1, ":/rulelist/add.png",
// ":/rulelist/change.png", ":/rulelist/delete.png", ":/rulelist/deleteall.png",
// ":/app/icon.png", ":/app/purgelet.png", ":/emoji/0.png" ... ":/emoji/14.png") and the chime
// (":/sound/dingdong.wav"). Linking kelvarin_resources registers them; initResources() makes
// sure of it where a linker might otherwise drop the registration.
#pragma once

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it must run outside ours.
inline void kelvarinInitResourcesOutsideNamespace() {
    Q_INIT_RESOURCE(kelvarin_pictures);
    Q_INIT_RESOURCE(kelvarin_sound);
}

namespace kelvarin {

inline void initResources() {
    kelvarinInitResourcesOutsideNamespace();
}

} // namespace kelvarin
