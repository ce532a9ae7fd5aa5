#include "platform/qt/Encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstring>

namespace {

// GB18030 is a superset of GBK that encodes every character, so no string is
// lost on the way out.
constexpr const char* CodePage = "GB18030";

// Qt converts GB18030 only when it is built with ICU.
template <typename Converter>
Converter Make() {
    Converter converter(CodePage);
    if (!converter.isValid()) {
        ReportFault(QStringLiteral("this Qt cannot convert GB18030 texts"));
    }
    return converter;
}

}  // namespace

QString DecodeText(const char* text) {
    if (text == nullptr) {
        return {};
    }
    QStringDecoder decoder = Make<QStringDecoder>();
    return decoder.decode(QByteArrayView(text, static_cast<qsizetype>(std::strlen(text))));
}

Text EncodeText(const QString& string) {
    QStringEncoder encoder = Make<QStringEncoder>();
    const QByteArray bytes = encoder.encode(string);
    char* block = AllocateText(static_cast<std::size_t>(bytes.size()));
    std::memcpy(block, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return Text::Adopt(block);
}

void ReportFault(const QString& message) { ReportFault(std::string_view(message.toUtf8().toStdString())); }
