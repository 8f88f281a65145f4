// (being written)
#include "asset_groups.h"

bool makeVipPictures(const QDir& /*root*/, QString* /*error*/) {
    return true;
}
