// A paint device that only answers measurements: the editor lays its text
// out on it at the resolution the PDF uses, so that fonts get the sizes they
// have on the page instead of whole screen pixels. Nothing is painted on it.
#pragma once

#include <QPaintDevice>

namespace qv::zirur {

class TLayoutDevice : public QPaintDevice {
public:
    explicit TLayoutDevice(int dpi)
        : FDpi(dpi) {}

    int dpi() const { return FDpi; }
    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int FDpi;
};

} // namespace qv::zirur
