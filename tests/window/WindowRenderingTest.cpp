// The wizard window drawn on the offscreen platform: every visible text in a
// font that holds its characters, inside its control. The screenshots are
// saved for review under the build folder's artifacts/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QStackedWidget>
#include <vector>

#include "download/DownloadEvents.h"
#include "platform/Runtime.h"
#include "tests/window/LoadedWindow.h"
#include "transfer/Transfer.h"

namespace {

// Covers labels and all kinds of buttons, check boxes included. Other widgets give an empty
// string, which the caller takes as nothing to check.
QString VisibleText(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The access key marker is not drawn.
        return QString(button->text()).remove(QLatin1Char('&'));
    }
    return {};
}

// The family of the font's list that draws the character: the first that
// has it, as Qt picks it.
QRawFont DrawingFace(const QFont& font, char32_t character) {
    for (const QString& family : font.families()) {
        QFont face(font);
        face.setFamilies({family});
        const QRawFont drawing = QRawFont::fromFont(face);
        if (drawing.isValid() && drawing.supportsCharacter(character)) {
            return drawing;
        }
    }
    return {};
}

void ExpectDrawnInItsOwnFont(QWidget* widget, const QString& text) {
    // The fonts that draw the text are those of the font's list, not any
    // that Qt would fall back to character by character.
    const QFont font = widget->font();
    for (const char32_t character : text.toUcs4()) {
        if (QChar::isSpace(character)) {
            continue;
        }
        EXPECT_TRUE(DrawingFace(font, character).isValid())
            << "U+" << std::hex << static_cast<unsigned>(character) << " is missing from "
            << font.families().join(QLatin1Char(',')).toStdString();
    }
}

// In the face that draws a text's Latin letters, "l" cannot be read as "1":
// it is a stem at least as tall as the digit and narrower than the digit
// with its flag. AR PL UMing's "l" is the wider of the two.
void ExpectLAndOneApart(QWidget* widget) {
    const QRawFont drawing = DrawingFace(widget->font(), U'l');
    ASSERT_TRUE(drawing.isValid());
    const QList<quint32> glyphs = drawing.glyphIndexesForString(QStringLiteral("l1"));
    ASSERT_EQ(glyphs.size(), 2);
    const QRectF letter = drawing.pathForGlyph(glyphs[0]).boundingRect();
    const QRectF digit = drawing.pathForGlyph(glyphs[1]).boundingRect();
    EXPECT_LT(letter.width(), digit.width()) << drawing.familyName().toStdString();
    EXPECT_GE(letter.height(), digit.height()) << drawing.familyName().toStdString();
}

// A label's text is laid out with the label's own alignment and wrapping, and the resulting
// rectangle may grow beyond the area, which is what fails the check. A button's text is one line
// with 8 pixels to spare: at a width of 90 it may take up to 82.
void ExpectInsideItsControl(QWidget* widget, const QString& text) {
    const QFontMetrics metrics(widget->font());
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        const QRect area = label->contentsRect();
        const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRect needed = metrics.boundingRect(area, flags, text);
        EXPECT_TRUE(area.contains(needed)) << "needs " << needed.width() << "x" << needed.height() << " of "
                                           << area.width() << "x" << area.height();
    } else {
        EXPECT_LE(metrics.horizontalAdvance(text) + 8, widget->width());
        EXPECT_LE(metrics.height(), widget->height());
    }
}

void SaveArtifact(const QImage& image, const QString& name) {
    const QDir artifacts(QStringLiteral(ARTIFACT_DIRECTORY));
    // mkpath also succeeds when the folder is already there, so repeated runs overwrite the
    // earlier images.
    ASSERT_TRUE(QDir().mkpath(artifacts.path()));
    EXPECT_TRUE(image.save(artifacts.filePath(name))) << name.toStdString();
}

class Rendering : public LoadedWindow {
protected:
    // The image covers the client area without the frame, so the tests can use client coordinates
    // as pixel positions. RGB32 drops the alpha channel.
    QImage Grab() { return Window->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(Rendering, EveryVisibleTextOfBothPagesRendersInsideItsControl) {
    const struct {
        int Page;
        const char* Screenshot;
    } pages[] = {{0, "welcome-page.png"}, {1, "download-page.png"}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.Screenshot);
        WriteProperty("选择夹1", Property::CurrentPage, page.Page);
        SaveArtifact(Grab(), QString::fromLatin1(page.Screenshot));

        int texts = 0;
        for (QWidget* widget : Window->findChildren<QWidget*>()) {
            const QString text = VisibleText(widget);
            if (!widget->isVisible() || text.isEmpty()) {
                continue;
            }
            SCOPED_TRACE(widget->objectName().toStdString());
            ExpectDrawnInItsOwnFont(widget, text);
            ExpectInsideItsControl(widget, text);
            if (text.contains(QLatin1Char('l'))) {
                ExpectLAndOneApart(widget);
            }
            ++texts;
        }
        EXPECT_GT(texts, 0);
    }
}

// Every reason the failure notice can name, the longest included, fits the
// notice's label in its own font.
TEST_F(Rendering, FailureNoticeFitsItsLabelWithEveryReason) {
    // The notice lies on the second page, which must be in front for the screenshot to show it.
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    auto* notice = Find<QLabel>(u"透明标签2");
    ASSERT_NE(notice, nullptr);
    int widest = 0;
    for (const std::int32_t failure : {FailureRefused, FailureNetwork, FailureServerStatus, FailureIncomplete,
                                       FailureVerification, FailureDisk, TransferFailure{}}) {
        SCOPED_TRACE(failure);
        // The handler is called directly, so each notice appears without a transfer having to
        // fail.
        DownloadEventHandler(Failed, 0, failure, 0, 0);
        const QString text = notice->text();
        ExpectDrawnInItsOwnFont(notice, text);
        ExpectInsideItsControl(notice, text);
        // section counts from 0, so this is the notice's second line. Each wider one overwrites
        // the same file, and the screenshot that remains is that of the widest.
        const int width = QFontMetrics(notice->font()).horizontalAdvance(text.section(QLatin1Char('\n'), 1, 1));
        if (width > widest) {
            widest = width;
            SaveArtifact(Grab(), QStringLiteral("download-page-failed.png"));
        }
    }
}

// The rows of the area that hold ink: pixels much darker than the window.
std::vector<bool> InkRows(const QImage& image, const QRect& area) {
    std::vector<bool> rows;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 128;
        }
        rows.push_back(ink);
    }
    return rows;
}

// The headline and the reason line of the failure notice follow each other
// without a blank line: a row without ink lies between them.
TEST_F(Rendering, FailureNoticeLinesDoNotTouch) {
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    DownloadEventHandler(Failed, 0, FailureDisk, 0, 0);
    auto* notice = Find<QLabel>(u"透明标签2");
    ASSERT_NE(notice, nullptr);
    const QImage image = Grab();
    const std::vector<bool> rows = InkRows(image, QRect(notice->mapTo(Window, QPoint(0, 0)), notice->size()));
    // The runs of inked rows: the first two are the headline and the reason.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (rows[row] && (row == 0 || !rows[row - 1])) {
            lines.emplace_back(row, row);
        }
        if (rows[row]) {
            lines.back().second = row;
        }
    }
    ASSERT_GE(lines.size(), 3U) << "headline, reason and advice, each apart";
    const int lineHeight = QFontMetrics(notice->font()).lineSpacing();
    // A run taller than a line would be two lines that touch.
    for (const auto& [first, last] : lines) {
        EXPECT_LT(static_cast<int>(last - first + 1), lineHeight) << "rows " << first << " to " << last;
    }
}

TEST_F(Rendering, WelcomeBannerIsDrawn) {
    const QImage image = Grab();
    int dark = 0;
    // The bounds are the place of 标签2: 88 + 296 = 384 and 12 + 40 = 52. A pixel is dark when its
    // three channels add up to less than 200.
    for (int y = 12; y < 52; ++y) {
        for (int x = 88; x < 384; ++x) {
            const QRgb pixel = image.pixel(x, y);
            dark += qRed(pixel) + qGreen(pixel) + qBlue(pixel) < 200;
        }
    }
    EXPECT_GT(dark, 100);
}

TEST_F(Rendering, PercentageShowsYellowOnTheBarAndFitsItsLabel) {
    WriteProperty("选择夹1", Property::CurrentPage, 1);
    WriteProperty("进度条", Property::Position, 100);
    WriteProperty("透明标签", Property::Caption, "100%");
    const QImage image = Grab();
    SaveArtifact(image, QStringLiteral("download-page-100-percent.png"));

    const QRect label(Find(u"透明标签")->mapTo(Window, QPoint(0, 0)), QSize(60, 11));
    int yellow = 0;
    int bar = 0;
    // The extremes start at the opposite edges so that the first yellow pixel replaces them. With
    // no yellow pixel they would pass the edge checks below, which is why the count is asserted
    // first.
    int top = label.bottom();
    int bottom = label.top();
    int right = label.left();
    // bottom() and right() of a QRect are the last row and column inside it, hence the <= in both
    // loops.
    for (int y = label.top(); y <= label.bottom(); ++y) {
        for (int x = label.left(); x <= label.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 110) {
                ++yellow;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
            bar += qBlue(pixel) > qRed(pixel) + 60;
        }
    }
    EXPECT_GT(bar, 100) << "the label hides the bar beneath it";
    ASSERT_GT(yellow, 20) << "no yellow text on the bar";
    // Glyphs cut off by the label would reach its edges.
    EXPECT_GT(top, label.top());
    EXPECT_LT(bottom, label.bottom());
    EXPECT_LT(right, label.right());
}

}  // namespace
