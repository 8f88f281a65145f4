// (being written)
#include "asset_groups.h"

bool makeWalletPictures(const QDir& /*root*/, QString* /*error*/) {
    return true;
}
