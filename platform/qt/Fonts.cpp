#include "platform/qt/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <map>
#include <utility>

#include "platform/qt/Encoding.h"
#include "platform/runtime/Layout.h"

namespace {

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

// The window description names the Windows Song face; Debian's
// fonts-arphic-uming has one of the same design.
void RegisterSongSubstitute() {
    [[maybe_unused]] static const bool registered = [] {
        QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("AR PL UMing CN"));
        return true;
    }();
}

// The Latin face that draws the Latin letters of a Chinese one whose own
// read wrong: AR PL UMing's "l" is its "1". A serif face, as the Song design
// is; empty where the Chinese face's own are right or none is installed.
QString LatinCompanion(const QString& family) {
    // Qt keeps substitutes in lower case.
    if (family.compare(QStringLiteral("AR PL UMing CN"), Qt::CaseInsensitive) != 0) {
        return QString();
    }
    const QString serif = QStringLiteral("DejaVu Serif");
    return QFontDatabase::hasFamily(serif) ? serif : QString();
}

// The family itself or the first of its substitutes that is installed and,
// when asked, draws Simplified Chinese; empty when there is none.
QString InstalledFamily(const QString& family, bool simplifiedChinese) {
    RegisterSongSubstitute();
    const QStringList candidates = QStringList{family} + QFont::substitutes(family);
    for (const QString& candidate : candidates) {
        if (QFontDatabase::hasFamily(candidate) &&
            (!simplifiedChinese ||
             QFontDatabase::writingSystems(candidate).contains(QFontDatabase::SimplifiedChinese))) {
            return candidate;
        }
    }
    return QString();
}

// The families a description's font is drawn in, as ControlFont sets them:
// looked up once for each, since each lookup asks fontconfig anew.
const QStringList& DrawingFamilies(const FontDescription& description) {
    static std::map<std::pair<QString, bool>, QStringList> known;
    const std::pair key{DecodeText(description.Family), description.Gb2312Charset};
    auto found = known.find(key);
    if (found == known.end()) {
        const QString family = InstalledFamily(key.first, key.second);
        const QString latin = family.isEmpty() ? QString() : LatinCompanion(family);
        QStringList families;
        if (!family.isEmpty()) {
            // Qt draws each character in the first of the families that has it.
            families = latin.isEmpty() ? QStringList{family} : QStringList{latin, family};
        }
        found = known.emplace(key, families).first;
    }
    return found->second;
}

}  // namespace

QFont DefaultControlFont() {
    // This family needs 13-pixel lines at the default height, which still
    // keeps the welcome text and "100%" inside their labels.
    QFont font(ChineseFamily());
    font.setPixelSize(DefaultPixelHeight);
    return font;
}

QFont ControlFont(const FontDescription& description) {
    QFont font = DefaultControlFont();
    // The GB2312 character set asks for a font that draws Chinese, which the
    // fallback does.
    if (description.Family != nullptr && !DrawingFamilies(description).isEmpty()) {
        font.setFamilies(DrawingFamilies(description));
    }
    font.setWeight(static_cast<QFont::Weight>(description.Weight));
    if (description.PixelHeight > 0) {
        font.setPixelSize(description.PixelHeight);
    }
    return font;
}
