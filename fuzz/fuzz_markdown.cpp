// Server Markdown (the agreement pages) as AgreementPage shows it: read into the text document
// of its text view and given the page's look.
#include "app/features/auth/pages/agreement_markdown.h"
#include "fuzz/fuzz_support.h"

#include <QColor>
#include <QString>
#include <QTextDocument>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startQtApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(zuvaro::fuzz::inputBytes(data, size)));
    zuvaro::app::styleAgreementDocument(document, QColor(0x66, 0x66, 0x66));
    document.setTextWidth(360);
    document.size();
    return 0;
}
