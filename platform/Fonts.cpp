#include "platform/Fonts.h"

#include <QFontDatabase>
#include <QStringList>

#include "platform/Encoding.h"

namespace {

// The window's layout is made for a font with 12-pixel lines. This one needs
// 13 at 11 pixels, which still keeps the ten lines of the welcome text, and
// "100%", inside their labels.
constexpr int DefaultPixelHeight = 11;

// The installed family that draws Simplified Chinese: the one the setup
// script installs, or else the first there is.
QString ChineseFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        const QString preferred = QStringLiteral("WenQuanYi Micro Hei");
        if (installed.contains(preferred)) {
            return preferred;
        }
        if (installed.isEmpty()) {
            ReportFault(QStringLiteral("no font for Simplified Chinese is installed; texts show as boxes"));
            return QString();
        }
        return installed.first();
    }();
    return family;
}

}  // namespace

QFont DefaultControlFont() {
    QFont font(ChineseFamily());
    font.setPixelSize(DefaultPixelHeight);
    return font;
}

QFont ControlFont(const FontDescription& description) {
    QFont font = DefaultControlFont();
    if (description.Family != nullptr) {
        const QString family = DecodeText(description.Family);
        // The GB2312 character set asks for a font that draws Chinese, which
        // the fallback does.
        const bool usable =
            QFontDatabase::hasFamily(family) &&
            (!description.Gb2312Charset ||
             QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese));
        if (usable) {
            font.setFamily(family);
        }
    }
    font.setWeight(static_cast<QFont::Weight>(description.Weight));
    if (description.PixelHeight > 0) {
        font.setPixelSize(description.PixelHeight);
    }
    return font;
}
