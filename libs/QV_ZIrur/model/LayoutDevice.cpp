// The measuring device (see LayoutDevice.h).
#include "model/LayoutDevice.h"

#include <climits>

namespace qv::zirur {

namespace {

// A size large enough for any page; Qt asks but the layout does not use it.
constexpr int cSideInches = 100;

} // namespace

int TLayoutDevice::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
    case PdmHeight:
        return FDpi * cSideInches;
    case PdmWidthMM:
    case PdmHeightMM:
        return int(cSideInches * 25.4);
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return FDpi;
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

} // namespace qv::zirur
