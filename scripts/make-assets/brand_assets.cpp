// (being written)
#include "asset_groups.h"

bool makeBrandPictures(const QDir& /*root*/, QString* /*error*/) {
    return true;
}
