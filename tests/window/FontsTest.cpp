// The face a control's font description gets, as Qt resolves it: the one it
// names, the Windows Song face by a free face of its design (its Latin
// letters by a serif Latin face listed first), and otherwise the default
// control font.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QList>
#include <QStringList>

#include "platform/qt/Fonts.h"

namespace {

#define SONGTI "\xCB\xCE\xCC\xE5"  // 宋体 in GB18030

// A family that draws no Simplified Chinese, or empty when none is installed.
QString LatinOnlyFamily() {
    for (const QString& family : QFontDatabase::families()) {
        if (!QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) {
            return family;
        }
    }
    return {};
}

// The face Qt resolves the font to, followed by the other families it lists.
std::string Resolved(const QFont& font) {
    QStringList faces = font.families();
    if (faces.isEmpty()) {
        faces.append(QString());
    }
    faces[0] = QFontInfo(font).family();
    return faces.join(QStringLiteral(", ")).toLower().toStdString();
}

TEST(ControlFont, IsTheNamedFaceItsSongSubstituteOrTheDefault) {
    const QString song = QStringLiteral("AR PL UMing CN");
    const QString serif = QStringLiteral("DejaVu Serif");
    const QString latin = LatinOnlyFamily();
    if (!QFontDatabase::hasFamily(song) || !QFontDatabase::hasFamily(serif) || latin.isEmpty()) {
        GTEST_SKIP() << "needs fonts-arphic-uming, fonts-dejavu-core and a face without Chinese";
    }
    const QByteArray latinName = latin.toUtf8();
    const std::string fallback = Resolved(DefaultControlFont());
    const struct {
        const char* Case;
        const char* Family;
        bool Gb2312Charset;
        std::string Expected;
    } cases[] = {
        {"Song by its Windows name", SONGTI, true, "dejavu serif, ar pl uming cn"},
        {"Song with no character set asked", SONGTI, false, "dejavu serif, ar pl uming cn"},
        {"a face that is not installed", "No Such Face", false, fallback},
        {"a face without Chinese where GB2312 is asked", latinName.constData(), true, fallback},
        {"a face without Chinese, no character set asked", latinName.constData(), false,
         latin.toLower().toStdString()},
        {"no face named", nullptr, true, fallback},
    };
    for (const auto& row : cases) {
        const QFont font = ControlFont({.Family = row.Family, .Weight = 700, .PixelHeight = 19,
                                        .Gb2312Charset = row.Gb2312Charset});
        EXPECT_EQ(Resolved(font), row.Expected) << row.Case;
    }
}

}  // namespace
