#include "platform/qt/Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

#include "platform/InvalidText.h"

namespace {

// GB18030 is a superset of GBK that encodes every character, so no string is
// lost on the way out but for a lone surrogate.
constexpr const char* CodePage = "GB18030";

// Qt converts GB18030 only when it is built with ICU. Stateless: each text is
// converted whole, so that a sequence cut short at its end is a fault, not
// bytes kept back for a next call.
template <typename Converter>
Converter Make() {
    Converter converter(CodePage, QStringConverter::Flag::Stateless);
    if (!converter.isValid()) {
        ReportFault(QStringLiteral("this Qt cannot convert GB18030 texts"));
    }
    return converter;
}

// The string with '?' for each lone surrogate (platform/InvalidText.h), which
// ICU would turn into a control character.
QString WithoutLoneSurrogates(const QString& string) {
    QString whole = string;
    for (qsizetype index = 0; index < whole.size(); ++index) {
        const QChar character = whole.at(index);
        if (character.isHighSurrogate() && index + 1 < whole.size() && whole.at(index + 1).isLowSurrogate()) {
            ++index;
        } else if (character.isSurrogate()) {
            whole[index] = QLatin1Char('?');
        }
    }
    return whole;
}

}  // namespace

QString DecodeText(const char* text) {
    if (text == nullptr) {
        return {};
    }
    QStringDecoder decoder = Make<QStringDecoder>();
    QString string = decoder.decode(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
    if (decoder.isValid() && decoder.hasError()) {
        ReportUndecodableText();
    }
    return string;
}

Text EncodeText(const QString& string) {
    const QString whole = WithoutLoneSurrogates(string);
    if (whole != string) {
        ReportUnencodableText(whole.toStdString());
    }
    QStringEncoder encoder = Make<QStringEncoder>();
    const QByteArray bytes = encoder.encode(whole);
    char* block = AllocateText(static_cast<std::size_t>(bytes.size()));
    std::memcpy(block, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return Text::Adopt(block);
}

void ReportFault(const QString& message) { ReportFault(std::string_view(message.toUtf8().toStdString())); }
