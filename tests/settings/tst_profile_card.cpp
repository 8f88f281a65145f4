// The profile QR card and the personalization screen over a signed-in client of the service
// double: what the card shows, its code read back in each style, sharing into the private folder,
// the doodle's shapes, the colour value's reader and saving the choice.
#include "tests/settings/profile_editor_fixture.h"
#include "tests/support/test_class_runner.h"

#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/settings/pages/profile_qr_card_views.h"
#include "app/features/settings/utils/profile_header_rules.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/widgets/qr_code_view.h"
#include "framework/completion.h"

#include <QCborArray>
#include <QCborMap>
#include <QFileInfo>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPicture>

// Checks the QR card and the personalization screen from outside: pages are built over a signed-in
// container, tapped, and judged by their pixels, the calls reaching a played share channel, the
// files on disk and the requests the service double recorded. Card pictures are decoded again with
// ZXing, and the doodle is replayed into a paint engine that keeps shapes instead of drawing them.
// A held share call or a held PUT lets a test look at the state between a tap and its answer.
// Handlers, scripts and spies must be ready before the tap that needs them.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {

// What a reader makes of a picture: the text and the error-correction level.
struct ReadCode {
    // Both strings stay empty when no code could be read, so a failed read shows up as a mismatch
    // in the caller's comparison.
    QString text;
    QString level;
};

// Every pixel of the picture is read, the transparent margins as white, as a viewer shows them.
// The reader's local threshold takes a large solid module of a light accent for background, so
// the picture is also read with one threshold for the whole picture, as a scanner app may.
ReadCode readCode(const QImage& picture) {
    QImage flat(picture.size(), QImage::Format_RGB32);
    // Without this white ground the transparent margins would turn black in the grey picture and
    // the code would lose the light zone around it.
    flat.fill(Qt::white);
    {
        QImage pixels = picture;
        // The card is rendered at ratio 3, and drawImage() would paint such a picture at a third
        // of its pixel size. Ratio 1 copies pixel for pixel. The change is made on a copy, as the
        // caller's picture is const.
        pixels.setDevicePixelRatio(1);
        // The enclosing block ends this painter before `flat` is read.
        QPainter painter(&flat);
        painter.drawImage(0, 0, pixels);
    }
    const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into `grey`, which must therefore outlive it. The row stride is passed
    // because QImage pads rows to 4 bytes: a grey row of 101 pixels takes 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    // The local threshold is tried first and the global one only if it finds nothing; the first
    // valid result is returned.
    for (const ZXing::Binarizer binarizer :
         {ZXing::Binarizer::LocalAverage, ZXing::Binarizer::GlobalHistogram}) {
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setBinarizer(binarizer);
        const ZXing::Result result = ZXing::ReadBarcode(view, hints);
        if (result.isValid())
            return {QString::fromStdString(result.text()), QString::fromStdString(result.ecLevel())};
    }
    return {};
}

// Records the shapes a painter draws.
class ShapeEngine : public QPaintEngine {
public:
    // Claims all features so that QPainter passes the shapes on as they are, without emulating or
    // breaking them down first.
    ShapeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        // The state arrives with flags for what has changed, so `pens` lists pen changes and not
        // one pen per shape.
        if (state.state() & QPaintEngine::DirtyPen)
            pens << state.pen();
    }
    // Pure virtual in QPaintEngine, so it needs a body even though pixmaps are ignored here.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawEllipse(const QRectF& rect) override { ellipses << rect; }
    void drawPath(const QPainterPath& path) override { paths << path; }
    // The parameter hides the member of the same name, hence `this->lines` below; drawRects() does
    // the same.
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i)
            this->lines << lines[i];
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode) override {
        // Copies the points, as the painter's array need not live beyond the call.
        polygons << QPolygonF(QList<QPointF>(points, points + count));
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            this->rects << rects[i];
    }
    Type type() const override { return QPaintEngine::User; }

    QList<QRectF> ellipses;
    QList<QPainterPath> paths;
    QList<QLineF> lines;
    QList<QRectF> rects;
    QList<QPolygonF> polygons;
    QList<QPen> pens;
};

class ShapeDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // paintEngine() is const but has to return a pointer to a non-const engine, so the member is
    // mutable.
    mutable ShapeEngine engine;

protected:
    // Describes a surface of 100 by 100 pixels at 96 dpi. With a pixel ratio of 1 the replayed
    // coordinates can be compared unscaled.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 100;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // This metric is a fixed-point number: the ratio multiplied by Qt's scale factor,
                // which QPaintDevice divides out again.
                return 1 * QPaintDevice::devicePixelRatioFScale();
            default:
                return 1;
        }
    }
};

User userWith(const QString& uuid, const QString& username, const QString& nickname) {
    User user;
    user.uuid = uuid;
    user.username = username;
    user.nickname = nickname;
    return user;
}

}  // namespace

// Adds a played share plug-in to the editor fixture. m_shareCalls collects the calls that arrive
// and m_release decides when they are answered, so the sharing tests can stop halfway.
class ProfileCardTest : public ProfileEditorFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        initEditor();
        // The share folder lies outside the page's lifetime, so files of an earlier row are
        // cleared before they can affect this one.
        QDir(ProfileQRCodePage::shareFolder()).removeRecursively();
    }
    void cleanup() {
        // playShare() sets its handler through a temporary channel object, and the handler
        // captures `this`. It is taken off by channel name here so that it can't be called on a
        // destroyed test object.
        engine::MethodChannel(ShareService::kChannel.toString()).setMethodCallHandler({});
        cleanupEditor();
    }

    void identity_data();
    void identity();
    void codeReadsBackInEachStyle_data();
    void codeReadsBackInEachStyle();
    void styleChangesAtOnce();
    void chipCopiesOnlyAHandle();
    void shareWritesAPrivateFileAndRemovesIt();
    void plantedLinkIsLeftAlone();
    void pageGoneWhileSharing();
    void withoutIdTheTextGoesAtOnce();
    void doodleShapes();
    void closeAndScanPop();
    void colourValueReader_data();
    void colourValueReader();
    void personalizationNameAndInitial_data();
    void personalizationNameAndInitial();
    void personalizationSaves();
    void personalizationFailures_data();
    void personalizationFailures();
    void personalizationSecondTapSendsNothing();
    void floatingNavigationIsRestored_data();
    void floatingNavigationIsRestored();

private:
    // Plays the share plug-in; a held call answers once `release` completes.
    void playShare(bool hold = false) {
        m_shareCalls.clear();
        // Each call of playShare() starts with a new Completion. Unless the share is to be held,
        // it is completed at once and the handler answers without waiting.
        m_release = std::make_shared<Completion>();
        if (!hold)
            m_release->complete();
        engine::MethodChannel(ShareService::kChannel.toString())
            .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                // Recorded before the wait, so a test can inspect a call that hasn't been answered
                // yet.
                m_shareCalls.append(call);
                // The local copy keeps the Completion alive while the coroutine is suspended, even
                // if playShare() replaces the member meanwhile.
                const std::shared_ptr<Completion> release = m_release;
                Completion::Awaiter wait = release->wait();
                co_await wait;
                co_return engine::MethodResult::success(true);
            });
    }
    ProfileQRCodePage* openCard(const QJsonObject& userFields = {}) {
        // Returns null when signing in fails, which is why callers check the page before using it.
        if (!startSignedIn({}, userFields))
            return nullptr;
        auto* page = new ProfileQRCodePage(container(), std::chrono::milliseconds(0), &window());
        page->resize(480, 900);
        page->show();
        return page;
    }
    bool share(ProfileQRCodePage* page) {
        // Connected before the click, so a share that finishes within the click is counted too.
        // The result is false only if the signal stays away for 10 s.
        QSignalSpy finished(page, &ProfileQRCodePage::shareFinished);
        QTest::mouseClick(page->shareButton(), Qt::LeftButton);
        return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000);
    }

    QList<engine::MethodCall> m_shareCalls;
    std::shared_ptr<Completion> m_release;
};

// ---- the card ---------------------------------------------------------------------------------

void ProfileCardTest::identity_data() {
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<bool>("tappable");
    QTest::addColumn<QString>("bigHandle");
    QTest::addColumn<QString>("payload");
    QTest::newRow("a handle") << u"u-1"_s << u"ann"_s << u"Ann"_s << u"Ann"_s << u"@ann"_s << true
                              << u"@ANN"_s << u"tandelo://user/u-1"_s;
    // Blanks around id and nickname are trimmed, and the at sign of "@ann" isn't doubled in the
    // chip.
    QTest::newRow("blanks and one at sign") << u" u-1 "_s << u"@ann"_s << u" Ann "_s << u"Ann"_s << u"@ann"_s
                                            << true << u"@ANN"_s << u"tandelo://user/u-1"_s;
    // Trimming " @bob " and dropping its at sign leaves "bob", which also serves as the name.
    QTest::newRow("no nickname: the handle") << u"u-1"_s << u" @bob "_s << u""_s << u"bob"_s << u"@bob"_s
                                             << true << u"@BOB"_s << u"tandelo://user/u-1"_s;
    // Without nickname and username the name becomes the signed-out text, the chip shows the id
    // and can't be tapped, and the big handle is a fixed word. The payload still carries the full
    // id.
    QTest::newRow("an id of 8 shown whole")
        << u"abcdefgh"_s << u""_s << u""_s << u"Not signed in"_s << u"abcdefgh"_s << false << u"@VARELOIM"_s
        << u"tandelo://user/abcdefgh"_s;
    // A lone at sign counts as no username. Ten characters are too long to be shown whole, so the
    // chip takes "abcdef" while the payload keeps all ten.
    QTest::newRow("username @, an id of 10: its first 6")
        << u"abcdefghij"_s << u"@"_s << u""_s << u"Not signed in"_s << u"abcdef"_s << false << u"@VARELOIM"_s
        << u"tandelo://user/abcdefghij"_s;
    // With no id there is no payload, and the chip falls back to the name.
    QTest::newRow("no id: the name") << u""_s << u""_s << u"Zoe"_s << u"Zoe"_s << u"Zoe"_s << false
                                     << u"@VARELOIM"_s << u""_s;
}

void ProfileCardTest::identity() {
    QFETCH(QString, uuid);
    QFETCH(QString, username);
    QFETCH(QString, nickname);
    QFETCH(QString, name);
    QFETCH(QString, chip);
    QFETCH(bool, tappable);
    QFETCH(QString, bigHandle);
    QFETCH(QString, payload);
    // The expected "Not signed in" depends on the current language, so English is set first. The
    // language is global state and is set back to English after the Chinese check.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    const ProfileQrIdentity identity = ProfileQrIdentity::of(userWith(uuid, username, nickname));
    QCOMPARE(identity.displayName, name);
    QCOMPARE(identity.chipText, chip);
    QCOMPARE(identity.chipTappable(), tappable);
    QCOMPARE(identity.bigHandle, bigHandle);
    QCOMPARE(identity.payload, payload);
    QCOMPARE(ProfileQrIdentity::of(std::nullopt).displayName, u"Not signed in"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(ProfileQrIdentity::of(std::nullopt).displayName, u"未登录"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ProfileCardTest::codeReadsBackInEachStyle_data() {
    QTest::addColumn<int>("style");
    for (int i = 0; i < kQrCardStyleCount; ++i)
        QTest::newRow(qPrintable(qrCardStyles()[i].name)) << i;
}

void ProfileCardTest::codeReadsBackInEachStyle() {
    QFETCH(int, style);
    ProfileQRCodePage* page = openCard({{u"uuid"_s, u"4b8f0c2a-1111-2222-3333-444455556666"_s}});
    QVERIFY(page);
    page->selectStyle(style);
    QCOMPARE(page->styleIndex(), style);
    // The page's gradient lies under the card.
    QCOMPARE(page->grab().toImage().pixelColor(3, 3).alpha(), 255);
    const QString payload = u"tandelo://user/4b8f0c2a-1111-2222-3333-444455556666"_s;
    QCOMPARE(page->identity().payload, payload);
    // The picture is made at the ratio used for sharing, so the style is judged by what a
    // recipient would scan; 3 pixels per unit is checked next.
    const QImage picture = page->renderCard(ProfileQRCodePage::kSharePixelRatio);
    QCOMPARE(picture.size(), page->cardBoundary()->size() * 3);
    // The margins stay transparent.
    QCOMPARE(qAlpha(picture.pixel(2, picture.height() / 2)), 0);
    const ReadCode read = readCode(picture);
    QCOMPARE(read.text, payload);
    QCOMPARE(read.level, u"L"_s);
    // 51 bytes: version 3 (29 modules) is the smallest that holds them at level L.
    auto* card = static_cast<QrCardBoundary*>(page->cardBoundary());
    // A QR code has 17 + 4 * version modules on a side, so version 3 gives 29.
    QCOMPARE(card->codeBlock()->moduleCount(), 29);
    // At level M version 3 holds just 42 bytes, too few for 51. Version 4 is needed, with 17 + 4 *
    // 4 = 33 modules, so the 29 above also confirms the lower level.
    QCOMPARE(encodeQrModules(payload, QrErrorCorrection::medium).width(), 33);
}

void ProfileCardTest::styleChangesAtOnce() {
    HapticsRecorder haptics;
    ProfileQRCodePage* page = openCard();
    QVERIFY(page);
    const QList<QWidget*> thumbnails = page->thumbnails();
    QCOMPARE(thumbnails.size(), 5);
    auto* first = static_cast<QrStyleThumbnail*>(thumbnails.at(0));
    auto* gem = static_cast<QrStyleThumbnail*>(thumbnails.at(3));
    QVERIFY(first->isSelected());
    QTest::mouseClick(gem, Qt::LeftButton);
    QCOMPARE(haptics.platform.count(Haptics::Kind::selectionClick), 1);
    // The style, the selection marks and the colours are checked without moving the clock: they
    // switch with the tap, and only the border is animated.
    QCOMPARE(page->styleIndex(), 3);
    QVERIFY(gem->isSelected());
    QVERIFY(!first->isSelected());
    QCOMPARE(static_cast<QrScanButton*>(page->scanButton())->color(), QColor::fromRgba(0xFFC48BE8));
    QCOMPARE(page->bigHandleLabel()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF8FA7F8));
    // The border follows over 180 ms.
    QVERIFY(gem->borderProgress() < 1);
    // Goes 20 ms beyond the animation's length, so both borders have reached their end values and
    // can be compared exactly.
    advance(std::chrono::milliseconds(QrStyleThumbnail::kBorderMs + 20));
    QCOMPARE(gem->borderProgress(), 1.0);
    QCOMPARE(first->borderProgress(), 0.0);
    // A new page starts again with the first style.
    auto* again = new ProfileQRCodePage(container(), std::chrono::milliseconds(0), &window());
    // The style is held by the page and isn't carried over, although the first page still shows
    // style 3.
    QCOMPARE(again->styleIndex(), 0);
}

void ProfileCardTest::chipCopiesOnlyAHandle() {
    HapticsRecorder haptics;
    ProfileQRCodePage* page = openCard();
    QVERIFY(page);
    QCOMPARE(page->identity().chipText, u"@ann"_s);
    QTest::mouseClick(page->chip(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"@ann"_s);
    QCOMPARE(haptics.platform.count(Haptics::Kind::lightImpact), 1);
    QCOMPARE(barText(page), u"Username copied"_s);
    QCOMPARE(bar(page)->duration(), 1000ms);
    // Without a handle the chip does nothing.
    QJsonObject user = service().store().user(m_userId);
    // An at sign alone is no handle. The store is changed and the user read again, and the same
    // page must then show the new identity without being rebuilt.
    user.insert(u"username"_s, u"@"_s);
    service().store().updateUser(m_userId, user);
    startTask(container().read(authServiceProvider).getCurrentUser());
    // "uuid-ann" has 8 characters: shown whole, and not tappable.
    QCOMPARE(page->identity().chipText, u"uuid-ann"_s);
    // A known marker replaces the earlier copy, so an unwanted copy by the second tap would be
    // noticed.
    QGuiApplication::clipboard()->setText(u"untouched"_s);
    QTest::mouseClick(page->chip(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"untouched"_s);
    // The count is still that of the first tap: a chip that can't be tapped gives no haptic
    // either.
    QCOMPARE(haptics.platform.count(Haptics::Kind::lightImpact), 1);
}

void ProfileCardTest::shareWritesAPrivateFileAndRemovesIt() {
    HapticsRecorder haptics;
    ProfileQRCodePage* page = openCard({{u"nickname"_s, u"A B/C"_s}});
    QVERIFY(page);
    // A picture an earlier run left behind.
    QVERIFY(QDir().mkpath(ProfileQRCodePage::shareFolder()));
    // Carries the prefix of shared pictures, but an older name than the one this share will use.
    // It must be gone once the share is over.
    const QString leftover = ProfileQRCodePage::shareFolder() + u"/varelo_qr_old_1.png"_s;
    QFile old(leftover);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    // Held, so that the busy state and the second tap can be checked while the plug-in has not
    // answered.
    playShare(true);
    QSignalSpy finished(page, &ProfileQRCodePage::shareFinished);
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_shareCalls.size(), 1, 10000);
    QVERIFY(page->isSharing());
    QVERIFY(static_cast<QrPrimaryButton*>(page->shareButton())->isBusy());
    // A second tap while sharing does nothing.
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    // Called directly as well, because the click alone would not tell a guarded method from a
    // disabled button.
    page->shareQrCard();
    QCoreApplication::processEvents();
    // Still 1 after two taps and a direct call, so the repeated attempts end before the haptic.
    QCOMPARE(haptics.platform.count(Haptics::Kind::mediumImpact), 1);
    m_release->complete();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(m_shareCalls.size(), 1);
    QVERIFY(!page->isSharing());
    const engine::MethodCall call = m_shareCalls.first();
    QCOMPARE(call.method, u"shareFiles"_s);
    const QCborMap arguments = call.arguments.toMap();
    QCOMPARE(arguments.value(u"mimeType"_s).toString(), u"image/png"_s);
    // The text keeps the nickname as written, whereas the file name below has "A_B_C": blank and
    // slash become underscores, and the slash can't act as a path separator.
    QCOMPARE(arguments.value(u"text"_s).toString(), u"A B/C's QR contact card\ntandelo://user/uuid-ann"_s);
    const QCborArray paths = arguments.value(u"paths"_s).toArray();
    QCOMPARE(paths.size(), 1);
    const QFileInfo file(paths.at(0).toString());
    // The name ends in the time of the app's clock. The test doesn't advance that clock after the
    // tap, so the name can be worked out here.
    const QString expectedName =
        u"varelo_qr_A_B_C_%1.png"_s.arg(Clock::current().now().millisecondsSinceEpoch());
    QCOMPARE(file.fileName(), expectedName);
    QCOMPARE(file.absolutePath(), QFileInfo(ProfileQRCodePage::shareFolder()).absoluteFilePath());
    QVERIFY(file.exists());
    // Only the bits for group and others are masked out and compared with none; what the owner may
    // do isn't checked.
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                   QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // The folder is closed to group and others as well, including the execute bit, which on a
    // directory grants access to its entries.
    QCOMPARE(
        QFileInfo(ProfileQRCodePage::shareFolder()).permissions() &
            (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
        QFileDevice::Permissions());
    const QImage shared(file.absoluteFilePath());
    QCOMPARE(shared.size(), page->cardBoundary()->size() * 3);
    QCOMPARE(readCode(shared).text, u"tandelo://user/uuid-ann"_s);
    QVERIFY(!QFileInfo::exists(leftover));
    // The picture outlives the finished share, as its existence was checked after the signal. It
    // is the page's destruction that removes it.
    delete page;
    QVERIFY(!QFileInfo::exists(file.absoluteFilePath()));
}

// A link already stands under the name the share is about to use. The page must neither write
// through it nor remove it, and shares the text without a picture.
void ProfileCardTest::plantedLinkIsLeftAlone() {
    ProfileQRCodePage* page = openCard({{u"nickname"_s, u"Ann"_s}});
    QVERIFY(page);
    QVERIFY(QDir().mkpath(ProfileQRCodePage::shareFolder()));
    const QString target = m_world->env.dir.filePath(u"elsewhere.txt"_s);
    QFile planted(target);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("keep me");
    planted.close();
    // Built by the same rule as the page's own name. That works only while the clock stands still
    // until the tap.
    const QString name = ProfileQRCodePage::shareFolder() +
                         u"/varelo_qr_Ann_%1.png"_s.arg(Clock::current().now().millisecondsSinceEpoch());
    // The first argument is the file pointed to, the second the link that is created.
    QVERIFY(QFile::link(target, name));
    playShare();
    DiagnosticCapture capture;
    QVERIFY(share(page));
    QCOMPARE(m_shareCalls.size(), 1);
    // The plug-in gets exactly one call, and it is the text one: the failure occurs before any
    // file is handed over.
    QCOMPARE(m_shareCalls.first().method, u"shareText"_s);
    QCOMPARE(m_shareCalls.first().arguments.toMap().value(u"text"_s).toString(),
             u"Ann's QR contact card\ntandelo://user/uuid-ann"_s);
    QVERIFY(capture.contains(u"[ProfileQRCode] Share failed: "));
    // Both sides are checked: the link is still a link, and its target keeps its old contents.
    QVERIFY(QFileInfo(name).isSymLink());
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
    // The page lists no file as its own, so the link isn't taken for a shared picture.
    QVERIFY(page->sharedFiles().isEmpty());
}

// The page is deleted while its share is suspended in the plug-in. The answer then arrives with no
// page left, and finishing must not touch it.
void ProfileCardTest::pageGoneWhileSharing() {
    ProfileQRCodePage* page = openCard({{u"nickname"_s, u"Ann"_s}});
    QVERIFY(page);
    playShare(true);
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_shareCalls.size(), 1, 10000);
    const QString path = m_shareCalls.first().arguments.toMap().value(u"paths"_s).toArray().at(0).toString();
    QVERIFY(QFileInfo::exists(path));
    delete page;
    // The picture goes with the page; the hand-over then ends without it.
    QVERIFY(!QFileInfo::exists(path));
    m_release->complete();
    QCoreApplication::processEvents();
    // The late answer must not lead to a second call, such as a fallback to text.
    QCOMPARE(m_shareCalls.size(), 1);
}

void ProfileCardTest::withoutIdTheTextGoesAtOnce() {
    ProfileQRCodePage* page = openCard({{u"nickname"_s, u"Ann"_s}});
    QVERIFY(page);
    QJsonObject user = service().store().user(m_userId);
    // Blank: the trimmed id is empty.
    user.insert(u"uuid"_s, u"  "_s);
    service().store().updateUser(m_userId, user);
    startTask(container().read(authServiceProvider).getCurrentUser());
    QCOMPARE(page->identity().payload, QString());
    // An empty payload leaves nothing to encode, so the card holds no code and there is no picture
    // worth sharing.
    QVERIFY(!static_cast<QrCardBoundary*>(page->cardBoundary())->codeBlock()->hasCode());
    playShare(true);
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_shareCalls.size(), 1, 10000);
    QCOMPARE(m_shareCalls.first().method, u"shareText"_s);
    // The payload's line is empty, which leaves the text ending in the line break.
    QCOMPARE(m_shareCalls.first().arguments.toMap().value(u"text"_s).toString(),
             u"Ann's QR contact card\n"_s);
    // The plug-in still holds its answer, yet the page is no longer busy: this path doesn't wait
    // for the text to be handed over.
    QVERIFY(!page->isSharing());
    QVERIFY(!static_cast<QrPrimaryButton*>(page->shareButton())->isBusy());
    // Lets the suspended call end before cleanup.
    m_release->complete();
}

void ProfileCardTest::doodleShapes() {
    QColor white(Qt::white);
    white.setAlphaF(0.28);
    const QrDoodleBackgroundPainter doodle(white);
    // The strokes are recorded first and replayed into the shape device, which yields coordinates
    // to compare instead of pixels.
    QPicture picture;
    {
        QPainter painter(&picture);
        doodle.paint(painter, QSizeF(100, 100));
    }
    ShapeDevice device;
    {
        QPainter painter(&device);
        picture.play(&painter);
    }
    const ShapeEngine& shapes = device.engine;
    // 3 rows (y = -20, 72, 164) of 3 cells (x = -24, 68, 160).
    QCOMPARE(shapes.ellipses.size(), 9);
    // The strokes come back from the picture as two-point polylines.
    QCOMPARE(shapes.polygons.size(), 9);
    QCOMPARE(shapes.paths.size(), 18);  // a rounded box and a wave in each cell
    int index = 0;
    for (int y = -20; y <= 164; y += 92) {
        for (int x = -24; x <= 160; x += 92) {
            // The sums x + y run from -44 to 324 in steps of 92, and the cells at 140 and 324 are
            // moved 36 to the right. The cell at x = 160, y = -20 sums to 140, so its circle is
            // centred at 196, -20.
            const bool shifted = x + y == 140 || x + y == 324;
            const QRectF circle = shapes.ellipses.at(index);
            QCOMPARE(circle.center(), QPointF(x + (shifted ? 36 : 0), y));
            QCOMPARE(circle.width(), 32.0);
            const QPolygonF stroke = shapes.polygons.at(index);
            QCOMPARE(stroke.size(), 2);
            QCOMPARE(stroke.first(), QPointF(x + (shifted ? 36 : 0) - 42, y - 18));
            QCOMPARE(stroke.last(), QPointF(x + (shifted ? 36 : 0) - 22, y - 34));
            // Each cell adds two paths, the box before the wave, so cell number `index` has its
            // box at 2 * index.
            QCOMPARE(shapes.paths.at(2 * index).boundingRect(),
                     QRectF(x + (shifted ? 36 : 0) + 28, y + 15, 28, 18));
            // Counts cells row by row, which must match the order in which the doodle draws them.
            ++index;
        }
    }
    QVERIFY(!shapes.pens.isEmpty());
    const QPen pen = shapes.pens.last();
    QCOMPARE(pen.widthF(), 1.3);
    QCOMPARE(pen.capStyle(), Qt::RoundCap);
    QCOMPARE(pen.color(), white);
    // The repeated period gives the same picture as every shape drawn, at 1x and 2x.
    for (const qreal ratio : {1.0, 2.0}) {
        const QSize area(400, 300);
        // The image has area times ratio pixels, 800 by 600 at 2x. With the ratio set on it, the
        // painter still works in the 400 by 300 units that paint() is given.
        QImage exact(area * ratio, QImage::Format_ARGB32_Premultiplied);
        exact.setDevicePixelRatio(ratio);
        exact.fill(Qt::transparent);
        {
            QPainter painter(&exact);
            doodle.paint(painter, QSizeF(area));
        }
        // render() repeats a period instead of drawing each shape, so it is compared with the
        // fully drawn picture.
        const QImage fast = doodle.render(area, ratio);
        QCOMPARE(fast.size(), exact.size());
        QCOMPARE(fast.devicePixelRatio(), ratio);
        int worst = 0;
        for (int y = 0; y < exact.height(); ++y) {
            for (int x = 0; x < exact.width(); ++x)
                worst = qMax(worst, qAbs(qAlpha(exact.pixel(x, y)) - qAlpha(fast.pixel(x, y))));
        }
        QVERIFY2(worst <= 2, qPrintable(u"alpha differs by %1 at %2x"_s.arg(worst).arg(ratio)));
    }
    // Only the colour decides: an equal one needs no repaint, another one does.
    QVERIFY(!doodle.shouldRepaint(QrDoodleBackgroundPainter(white)));
    QVERIFY(doodle.shouldRepaint(QrDoodleBackgroundPainter(Qt::black)));
}

void ProfileCardTest::closeAndScanPop() {
    HapticsRecorder haptics;
    QVERIFY(startSignedIn());
    router::Router& router = container().read(appRouterProvider);
    const int depth = router.stack().size();
    pushProfileQrCodePage(container());
    QCOMPARE(router.stack().size(), depth + 1);
    QCOMPARE(router.stack().last().page.kind, router::PageKind::fade);
    // The test builds the top route's widget itself and owns it, so popping the route doesn't
    // delete the page under test.
    std::unique_ptr<QWidget> shown = topPageWidget(router);
    auto* page = qobject_cast<ProfileQRCodePage*>(shown.get());
    QVERIFY(page);
    QCOMPARE(page->entrance(), router::transitionTiming(router::PageKind::fade).forward);
    // The card scales in with the entrance.
    QVERIFY(page->cardScale() < 1);
    // 50 ms past the end of the entrance, so the scale is exactly 1.
    advance(page->entrance() + 50ms);
    QCOMPARE(page->cardScale(), 1.0);
    QTest::mouseClick(page->scanButton(), Qt::LeftButton);
    QCOMPARE(haptics.platform.count(Haptics::Kind::selectionClick), 1);
    QCOMPARE(router.stack().size(), depth);
    pushProfileQrCodePage(container());
    // Assigning the new widget deletes the first page, whose route is already gone.
    shown = topPageWidget(router);
    QTest::mouseClick(static_cast<ProfileQRCodePage*>(shown.get())->closeButton(), Qt::LeftButton);
    QCOMPARE(router.stack().size(), depth);
}

// ---- personalization --------------------------------------------------------------------------

void ProfileCardTest::colourValueReader_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("background");
    QTest::addColumn<int>("name");
    // The value is a list of `kind:number` pairs separated by commas. Missing or unusable parts
    // fall back to 0, so reading never fails.
    QTest::newRow("both") << u"bg:3,name:12"_s << 3 << 12;
    // Name colours end at 15, so 20 is pulled back to 15; the missing background gives 0.
    QTest::newRow("too large a name: the last") << u"name:20"_s << 0 << 15;
    QTest::newRow("negative and not a number") << u"bg:-2,name:abc"_s << 0 << 0;
    QTest::newRow("the last of a kind wins") << u"bg:1,bg:4"_s << 4 << 0;
    // The blank becomes part of the kind, " name" isn't recognised, and the name colour stays 0
    // instead of 5.
    QTest::newRow("a blank after the comma") << u"bg:2, name:5"_s << 2 << 0;
    QTest::newRow("another form") << u"#ff0000"_s << 0 << 0;
    QTest::newRow("empty") << u""_s << 0 << 0;
}

void ProfileCardTest::colourValueReader() {
    QFETCH(QString, value);
    QFETCH(int, background);
    QFETCH(int, name);
    const PersonalizationChoice choice = PersonalizationChoice::read(value);
    QCOMPARE(choice.background, background);
    QCOMPARE(choice.nameColor, name);
    // A user without a stored value gets the same choice as one with an empty value: 0 and 0.
    QCOMPARE(PersonalizationChoice::read(std::nullopt), PersonalizationChoice{});
    // Writing the choice gives the text of the "both" row, so a saved value can be read back.
    QCOMPARE((PersonalizationChoice{3, 12}.toValue()), u"bg:3,name:12"_s);
    QCOMPARE(profileBackgroundPresets()[0][0], QColor::fromRgba(0xFF5B9EE1));
    QCOMPARE(profileBackgroundPresets()[3][1], QColor::fromRgba(0xFFEE0979));
}

void ProfileCardTest::personalizationNameAndInitial_data() {
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("the nickname") << u"zed"_s << u"zed"_s << u"Z"_s;
    // An empty nickname isn't replaced by the username "ann": the name stays empty and the initial
    // becomes a question mark.
    QTest::newRow("an empty nickname counts, and gives ?") << u""_s << u""_s << u"?"_s;
}

void ProfileCardTest::personalizationNameAndInitial() {
    QFETCH(QString, nickname);
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QVERIFY(startSignedIn({}, {{u"nickname"_s, nickname}}));
    auto* page = new PersonalizationPage(container(), &window());
    page->show();
    QCOMPARE(page->displayName(), name);
    QCOMPARE(page->previewInitial(), initial);
    // The default avatar is filled with the selected background's first colour.
    QCOMPARE(page->_currentBgColor(), QColor::fromRgba(0xFF5B9EE1));
}

void ProfileCardTest::personalizationSaves() {
    HapticsRecorder haptics;
    // The account starts with a choice other than the defaults, which shows that the screen takes
    // its selection from the user.
    QVERIFY(startSignedIn({}, {{u"nickname_color"_s, u"bg:2,name:9"_s}}));
    auto* hub = new SettingsPage(container(), false, &window());
    hub->show();
    // A coloured name that watches the user: the editor's, behind the screen.
    auto* editor = new ProfilePage(container(), false, &window());
    QCOMPARE(editor->nameView()->chosenColor(),
             std::optional<NameColor>(ColoredNameWidget::nameColors().at(9)));
    router::Router& router = container().read(appRouterProvider);
    // The page is built by hand and has no route of its own. An empty route is pushed so that the
    // pop after saving has something to take, and doesn't remove the screen below.
    pushPageRoute(router, u"personalization"_s, [] { return new QWidget; });
    const int depth = router.stack().size();
    auto* page = new PersonalizationPage(container(), &window());
    page->resize(480, 800);
    page->show();
    QCOMPARE(page->selection(), (PersonalizationChoice{2, 9}));
    QCOMPARE(page->_currentBgColor(), QColor::fromRgba(0xFFFFB347));
    QTest::mouseClick(page->backgroundSwatches().at(4), Qt::LeftButton);
    QTest::mouseClick(page->nameColorSwatches().at(0), Qt::LeftButton);
    QCOMPARE(haptics.platform.count(Haptics::Kind::selectionClick), 2);
    QCOMPARE(page->selection(), (PersonalizationChoice{4, 0}));
    QVERIFY(page->backgroundSwatches().at(4)->property("selected").toBool());
    // Drops the requests of the setup, so the counts and the order below belong to the save alone.
    service().clearRequests();
    QSignalSpy finished(page, &PersonalizationPage::saveFinished);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(puts().size(), 1);
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"nickname_color"_s, u"bg:4,name:0"_s}}));
    const QList<RecordedRequest> all = service().requests();
    // The save is followed by a fresh read of the user, so the last request is the GET and not the
    // PUT.
    QCOMPARE(all.last().method, QByteArray("GET"));
    QCOMPARE(all.last().path, u"/api/v1/user/me"_s);
    QCOMPARE(haptics.platform.count(Haptics::Kind::mediumImpact), 1);
    // Exactly one route is popped after a successful save; the failure cases leave the stack as it
    // was.
    QCOMPARE(router.stack().size(), depth - 1);
    QCOMPARE(container().read(authServiceProvider).state().user->nicknameColor,
             std::optional<QString>(u"bg:4,name:0"_s));
    // Polled, as the hub's header may follow the user a little later, whereas the editor's name is
    // compared at once.
    QTRY_COMPARE_WITH_TIMEOUT(hub->header()->background().colors, profile_header::presetGradients().at(4),
                              5000);
    QCOMPARE(editor->nameView()->chosenColor(),
             std::optional<NameColor>(ColoredNameWidget::nameColors().at(0)));
}

void ProfileCardTest::personalizationFailures_data() {
    QTest::addColumn<bool>("dropped");
    QTest::newRow("refused") << false;
    QTest::newRow("dropped connection") << true;
}

void ProfileCardTest::personalizationFailures() {
    QFETCH(bool, dropped);
    QVERIFY(startSignedIn());
    router::Router& router = container().read(appRouterProvider);
    pushPageRoute(router, u"personalization"_s, [] { return new QWidget; });
    const int depth = router.stack().size();
    auto* page = new PersonalizationPage(container(), &window());
    page->show();
    page->selectBackground(6);
    // The drop is persistent so that a repeated attempt fails as well; the refusal is one scripted
    // 400 answer.
    if (dropped)
        service().scriptDrop(u"/api/v1/user/me"_s, Script::kPersistent);
    else
        service().addScript({"PUT", u"/api/v1/user/me"_s, FakeReply::failure(400, u"不允许"_s)});
    QSignalSpy finished(page, &PersonalizationPage::saveFinished);
    page->save();
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Moves the test's clock by 500 ms in each round, so that delays bound to it don't
            // have to pass in real time.
            advance(500ms);
            return !finished.isEmpty();
        },
        20000));
    QCOMPARE(finished.first().first().toBool(), false);
    // Both failures give the same general message; the server's own text isn't shown.
    QCOMPARE(barText(page), u"Save failed. Please try again."_s);
    QCOMPARE(bar(page)->background(), QColor::fromRgba(0xFFE53935));
    // The choice is kept, the screen stays open and the button works again, so the user can try
    // once more without choosing anew.
    QCOMPARE(page->selection(), (PersonalizationChoice{6, 0}));
    QCOMPARE(router.stack().size(), depth);
    QVERIFY(!page->isSaving());
    QVERIFY(page->saveButton()->isEnabled());
}

void ProfileCardTest::personalizationSecondTapSendsNothing() {
    QVERIFY(startSignedIn());
    auto* page = new PersonalizationPage(container(), &window());
    page->show();
    Script held{"PUT", u"/api/v1/user/me"_s};
    held.holdAnswer = true;
    service().addScript(held);
    QSignalSpy finished(page, &PersonalizationPage::saveFinished);
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    // Once the held answer is counted, the first PUT is known to be under way and the busy state
    // can be checked.
    QTRY_COMPARE_WITH_TIMEOUT(service().heldAnswerCount(), 1, 10000);
    QVERIFY(page->isSaving());
    QVERIFY(!page->saveButton()->isEnabled());
    // Goes past the disabled button, so save() itself must refuse to start while a save is
    // running.
    page->save();
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    service().releaseHeldAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(puts().size(), 1);
    // Nothing was selected, yet the save still sends the full value with both defaults.
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"nickname_color"_s, u"bg:0,name:0"_s}}));
}

void ProfileCardTest::floatingNavigationIsRestored_data() {
    QTest::addColumn<bool>("before");
    QTest::newRow("shown before") << false;
    QTest::newRow("hidden before") << true;
}

// The page hides the floating navigation while it exists and, when destroyed, puts back the value
// it found.
void ProfileCardTest::floatingNavigationIsRestored() {
    QFETCH(bool, before);
    QVERIFY(startSignedIn());
    FlagNotifier& nav = container().read(floatingNavHiddenProvider);
    nav.set(before);
    auto* page = new PersonalizationPage(container(), &window());
    // The page has not been shown, so the hiding already happens in its constructor.
    QCOMPARE(nav.value(), true);
    delete page;
    // With `before` true the flag has to stay true: the page restores the earlier value and
    // doesn't just clear the flag.
    QCOMPARE(nav.value(), before);
}

ZUVARO_TEST_MAIN(ProfileCardTest)
#include "tst_profile_card.moc"
