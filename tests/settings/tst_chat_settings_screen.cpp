// The chat settings screen and the settings kit under offscreen over a signed-in client of the
// service double: the rows and their rules, the bubble and background sheets with what they
// store, the font slider, the solid colours and a picture from the file dialog.
#include "tests/settings/settings_screen_fixture.h"
#include "tests/support/test_class_runner.h"

// Qt Test calls init and cleanup around each test and around each row of a data table, so no
// stored preference carries over from one row to the next. Tests of the kit alone build their
// widgets directly and leave the world unstarted.
class ChatSettingsScreenTest : public SettingsScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void kitCardsAndTitles();
    void kitTapTileRules_data();
    void kitTapTileRules();
    void kitTapHaptics();
    void kitHubTileGivesTheValueWayFirst_data();
    void kitHubTileGivesTheValueWayFirst();
    void kitConfirmation();
    void bubblePresetWritesInOrder();
    void gradientAndSolidBackgrounds();
    void fontSliderStoresEachSize();
    void sheetsMarkTheStoredChoice_data();
    void sheetsMarkTheStoredChoice();
    void chooseFromAlbum();
};

void ChatSettingsScreenTest::kitCardsAndTitles() {
    QWidget host;
    auto* card = new SettingsCard(&host);
    // Counted anew at each call, so the same lambda shows the number before and after rows are
    // added: one row gives 0 dividers, three rows give 2.
    const auto dividers = [card] { return card->findChildren<SettingsDivider*>().size(); };
    card->addRow(new QWidget);
    QCOMPARE(dividers(), 0);
    card->addRow(new QWidget);
    card->addRow(new QWidget);
    QCOMPARE(dividers(), 2);  // between neighbours only
    QCOMPARE(card->rowCount(), 3);

    const SettingsSectionTitle upper(u"Security"_s, {true, SettingsSectionTitle::Tone::tertiary, true});
    QCOMPARE(upper.text(), u"SECURITY"_s);
    const SettingsSectionTitle asGiven(u"Messages"_s, {false, SettingsSectionTitle::Tone::secondary, true});
    QCOMPARE(asGiven.text(), u"Messages"_s);
    QCOMPARE(asGiven.font().weight(), QFont::DemiBold);

    // The switch shows the value it is given; a click asks for the other one.
    SwitchTile tile(u"Preview"_s, QString(), true);
    // The tile only reports the wish. After the click the signal carries false while value() is
    // still true, and it changes when the owner calls setValue, so a refused or failed change
    // leaves the old state on show.
    QSignalSpy changed(&tile, &SwitchTile::changed);
    tile.switchButton()->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QVERIFY(tile.value());
    tile.setValue(false);
    QVERIFY(!tile.value());
}

void ChatSettingsScreenTest::kitTapTileRules_data() {
    QTest::addColumn<int>("chevron");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("colored");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("shown");
    using C = TapTile::Chevron;
    // Each row sets up one rule. With "always" neither a coloured title nor a loading state hides
    // the chevron; with "withValue" the value text decides; with "plainAndIdle" a colour or a
    // loading state is each enough to hide it.
    QTest::newRow("always") << int(C::always) << QString() << true << true << true;
    QTest::newRow("with a value") << int(C::withValue) << u"On"_s << false << false << true;
    QTest::newRow("without a value") << int(C::withValue) << QString() << false << false << false;
    QTest::newRow("plain and idle") << int(C::plainAndIdle) << QString() << false << false << true;
    QTest::newRow("coloured title") << int(C::plainAndIdle) << QString() << true << false << false;
    QTest::newRow("loading") << int(C::plainAndIdle) << QString() << false << true << false;
}

void ChatSettingsScreenTest::kitTapTileRules() {
    QFETCH(int, chevron);
    QFETCH(QString, value);
    QFETCH(bool, colored);
    QFETCH(bool, loading);
    QFETCH(bool, shown);
    TapTile::Options options;
    options.title = u"Row"_s;
    options.value = value;
    options.loading = loading;
    // The table carries the enum as an int, so it is cast back here.
    options.chevron = TapTile::Chevron(chevron);
    if (colored) {
        options.titleColor = TapTile::destructiveColor();
    }
    TapTile tile(options);
    QCOMPARE(tile.showsChevron(), shown);
}

void ChatSettingsScreenTest::kitTapHaptics() {
    // Two layers are in play: the platform object records what reaches the device, and the
    // app-wide one in front of it obeys the vibration setting. A row picks its layer through
    // options.haptic.
    Haptics platform;
    Haptics::install(&platform);
    GlobalHaptics app;
    app.setVibrationSetting([] { return std::optional<bool>(false); });  // vibration switched off
    GlobalHaptics::install(&app);
    TapTile::Options options;
    options.title = u"Row"_s;
    TapTile direct(options);
    // The same options object is changed step by step and given to the next tile, so "direct"
    // keeps the default haptic, "silenced" uses the global one, and "busy" has both the global
    // haptic and the loading state.
    options.haptic = SettingsHaptic::global;
    TapTile silenced(options);
    options.loading = true;
    TapTile busy(options);
    // The tiles have no parent or layout, so they get a size here for the click at their centre to
    // land inside.
    direct.resize(300, 52);
    silenced.resize(300, 52);
    busy.resize(300, 52);
    QSignalSpy directTaps(&direct, &TapTile::tapped);
    QSignalSpy busyTaps(&busy, &TapTile::tapped);
    clickWidget(&direct);
    QCOMPARE(directTaps.count(), 1);
    QCOMPARE(platform.count(Haptics::Kind::selectionClick), 1);
    clickWidget(&silenced);
    // The count is still 1 from the first tile, so the second click added nothing on the platform.
    QCOMPARE(platform.count(Haptics::Kind::selectionClick), 1);  // the switch silenced it
    QCOMPARE(app.selectionCount(), 0);
    clickWidget(&busy);
    QCOMPARE(busyTaps.count(), 0);  // a loading row takes no taps
    // Both objects are locals of this test, so the installed pointers are taken back before the
    // objects go out of scope.
    GlobalHaptics::install(nullptr);
    Haptics::install(nullptr);
}

void ChatSettingsScreenTest::kitHubTileGivesTheValueWayFirst_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    // A negative share is not a percentage: it is a number of pixels taken off the title's own
    // width, as in the row with -60.
    QTest::addColumn<int>("valueShare");      // the part of the value's width the row leaves it, in %
    QTest::addColumn<QString>("titleShown");  // "whole" or "cut"
    QTest::addColumn<QString>("valueShown");  // "whole", "cut" or "none"
    QTest::newRow("room for both") << u"Appearance"_s << u"Follow System"_s << 110 << u"whole"_s
                                   << u"whole"_s;
    QTest::newRow("the value is cut, the title stays whole")
        << u"Appearance"_s << u"Follow System"_s << 50 << u"whole"_s << u"cut"_s;
    QTest::newRow("no room for the value")
        << u"Appearance"_s << u"Follow System"_s << 0 << u"whole"_s << u"none"_s;
    QTest::newRow("a title wider than the row")
        << u"Appearance"_s << u"Follow System"_s << -60 << u"cut"_s << u"none"_s;
    QTest::newRow("Chinese") << u"外观"_s << u"跟随系统"_s << 50 << u"whole"_s << u"cut"_s;
}

// The hub's rows: whatever the width, the title is not cut while the value can still give way.
void ChatSettingsScreenTest::kitHubTileGivesTheValueWayFirst() {
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(int, valueShare);
    QFETCH(QString, titleShown);
    QFETCH(QString, valueShown);
    SettingsTile tile(SettingsGlyph::brightness, Qt::darkMagenta, title, value);
    // The widths are measured with the tile's own font family at the sizes used for title and
    // value. If the tile's text sizes change, these two have to follow, or the computed widths no
    // longer sit at the edges the table describes.
    QFont titleFont = tile.font();
    titleFont.setPixelSize(16);
    QFont valueFont = tile.font();
    valueFont.setPixelSize(14);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(title);
    const int valueWidth = QFontMetrics(valueFont).horizontalAdvance(value);
    // Leading margin, badge and gap; the gap between the texts; chevron and trailing margin.
    const int fixed = 16 + 30 + 14 + 8 + 24 + 12 + 1;
    // With a value 80 pixels wide, a share of 50 gives 105 + title + 40, so half the value fits. A
    // share of 0 leaves it no pixels, and -60 makes the row 60 pixels too narrow even for the
    // title.
    const int width = valueShare >= 0 ? fixed + titleWidth + valueWidth * valueShare / 100
                                      : fixed + titleWidth + valueShare;
    tile.resize(width, 52);
    const SettingsTile::ShownTexts shown = tile.shownTexts();
    // The comparison works both ways: a title expected whole must equal the given text, and one
    // expected cut must differ from it.
    QCOMPARE(titleShown == u"whole", shown.title == title);
    if (titleShown == u"cut")
        QVERIFY(shown.title.endsWith(u'…'));
    if (valueShown == u"whole")
        QCOMPARE(shown.value, value);
    else if (valueShown == u"cut")
        QVERIFY2(shown.value.endsWith(u'…') && shown.value.size() > 1, qPrintable(shown.value));
    else
        QCOMPARE(shown.value, QString());
}

void ChatSettingsScreenTest::kitConfirmation() {
    QWidget host;
    host.show();
    int ran = 0;
    RootDialog* dialog = showSettingsConfirmation(&host, u"Delete?"_s, u"This cannot be undone."_s,
                                                  u"Delete"_s, [&ran] { ++ran; });
    // The dialog may delete itself once it is answered, so the last check goes through a guarded
    // pointer and accepts either a deleted dialog or a hidden one.
    QPointer<RootDialog> guard(dialog);
    QVERIFY(dialog->button(u"cancel"_s));
    QPushButton* confirm = dialog->button(u"confirm"_s);
    QVERIFY(confirm);
    QVERIFY(confirm->styleSheet().contains(u"#E53935"_s, Qt::CaseInsensitive));
    confirm->click();
    // The callback has run by the time click() returns; only the closing of the dialog is waited
    // for.
    QCOMPARE(ran, 1);
    QTRY_VERIFY(guard.isNull() || !guard->isVisible());
}

void ChatSettingsScreenTest::bubblePresetWritesInOrder() {
    QVERIFY(startSignedIn());
    ChatSettingsPage* page = show<ChatSettingsPage>(false);
    QVERIFY(page->frame()->appBar());
    ModalBottomSheet* modal = page->showBubbleSheet();
    auto* sheet = modal->findChild<BubbleColorPickerSheet*>();
    // With nothing stored, the sheet marks preset 19.
    QCOMPARE(sheet->selectedIndex(), 19);
    BubbleColorNotifier& colors = m_world->container().read(bubbleColorProvider);
    int published = 0;
    // Publications and writes are recorded separately, because the test pins both the number of
    // state changes and the order of the keys.
    connect(&colors, &NotifierBase::stateChanged, this, [&]() { ++published; });
    QStringList written;
    Preferences& preferences = m_world->container().read(preferencesProvider);
    connect(&preferences, &Preferences::changed, this, [&](const QString& key) { written.append(key); });
    clickWidget(sheet->presetCell(3));
    QCOMPARE(sheet->selectedIndex(), 3);
    // Four keys are written for one tap, yet listeners hear of only two changes. Someone who adds
    // a write or a publication to this path will see one of these two checks fail.
    QCOMPARE(published, 2);
    QCOMPARE(written, QStringList({u"bubble_outgoing_color"_s, u"bubble_incoming_color"_s,
                                   u"bubble_preset_index"_s, u"bubble_preset_chosen"_s}));
    // The colours are stored as whole ARGB numbers. With full alpha they exceed a signed 32-bit
    // int (0xFFD5F5E3 is 4292212195), hence the 64-bit comparison.
    QCOMPARE(*preferences.readInt(u"bubble_outgoing_color"_s), qint64(0xFFD5F5E3));
    QCOMPARE(*preferences.readInt(u"bubble_incoming_color"_s), qint64(0xFFF0FFF0));
    QCOMPARE(sheet->outgoingPreview()->color().rgba(), 0xFFD5F5E3u);
    // Picking a preset applies it at once and leaves the sheet open, so several can be tried in a
    // row.
    QVERIFY(!modal->isDismissed());
    // setPresetIndex alone publishes nothing.
    published = 0;
    colors.setPresetIndex(7);
    QCOMPARE(published, 0);
}

void ChatSettingsScreenTest::gradientAndSolidBackgrounds() {
    QVERIFY(startSignedIn());
    ChatSettingsPage* page = show<ChatSettingsPage>(true);
    // Built for the desktop panel, the page has no app bar of its own; the bubble test checks the
    // opposite form.
    QVERIFY(!page->frame()->appBar());
    Preferences& preferences = m_world->container().read(preferencesProvider);
    ModalBottomSheet* modal = page->showBackgroundSheet();
    auto* sheet = modal->findChild<BackgroundPickerSheet*>();
    clickWidget(sheet->gradientTile(5));
    QCOMPARE(*preferences.readString(u"chat_bg_type"_s), u"gradient"_s);
    QCOMPARE(*preferences.readInt(u"chat_bg_gradient_index"_s), 5);
    // The swatch on the page behind the sheet follows the choice while the sheet is still open.
    QVERIFY(page->swatchHasGradient());

    RootDialog* dialog = sheet->showSolidColorDialog();
    QCOMPARE(dialog->titleText(), u"Choose a Solid Background"_s);
    QPointer<RootDialog> guard(dialog);
    dialog->findChild<QPushButton*>(u"solidColor2"_s)->click();
    QTRY_VERIFY(guard.isNull() || !guard->isVisible());
    // Only the colour dialog closes after a choice; the background sheet under it stays.
    QVERIFY(!modal->isDismissed());
    QCOMPARE(*preferences.readString(u"chat_bg_type"_s), u"solid"_s);
    QCOMPARE(*preferences.readInt(u"chat_bg_color"_s), qint64(0xFFE5DFD0));
    // Choosing a solid colour changes the type and the colour but leaves the gradient index in the
    // store. That is why the sheet still marks tile 5 although the swatch no longer shows a
    // gradient.
    QCOMPARE(*preferences.readInt(u"chat_bg_gradient_index"_s), 5);
    QCOMPARE(page->swatchColor().rgba(), 0xFFE5DFD0u);
    QVERIFY(!page->swatchHasGradient());
    QCOMPARE(sheet->selectedIndex(), 5);
    modal->dismiss();

    // The bubble sheet's preview falls back on the fixed gradient; a new background sheet still
    // marks tile 5.
    ModalBottomSheet* bubbles = page->showBubbleSheet();
    const ChatGradient preview = bubbles->findChild<BubbleColorPickerSheet*>()->previewGradient();
    QCOMPARE(preview.colors.first().rgba(), 0xFFE8D5E0u);
    bubbles->dismiss();
    ModalBottomSheet* again = page->showBackgroundSheet();
    auto* second = again->findChild<BackgroundPickerSheet*>();
    QTRY_COMPARE(second->selectedIndex(), 5);
}

void ChatSettingsScreenTest::fontSliderStoresEachSize() {
    QVERIFY(startSignedIn());
    ChatSettingsPage* page = show<ChatSettingsPage>(false);
    QSlider* slider = page->fontSlider();
    // The slider works in positions, not sizes: size = 12 + 2 x position, so position 2 is 16 and
    // position 6 is 24.
    QCOMPARE(slider->value(), 2);  // 16
    Preferences& preferences = m_world->container().read(preferencesProvider);
    QList<double> stored;
    connect(&preferences, &Preferences::changed, this, [&](const QString& key) {
        if (key == u"msg_font_size") {
            stored.append(*preferences.readDouble(key));
        }
    });
    // Starting from 0 makes each of the six later steps a real change of value, and the write
    // caused by this move is dropped from the record.
    slider->setValue(0);
    stored.clear();
    // Holding the slider down imitates a drag. The list must have exactly six entries, so each
    // position passed is stored and letting go adds no further write.
    slider->setSliderDown(true);
    for (int step = 1; step <= 6; ++step) {
        slider->setValue(step);
    }
    slider->setSliderDown(false);
    QCOMPARE(stored, QList<double>({14, 16, 18, 20, 22, 24}));
    QCOMPARE(m_world->container().read(messageSettingsProvider).state().fontSize, 24.0);
    // A switch row stores its key.
    page->switchTile(3)->switchButton()->click();
    QCOMPARE(*preferences.readBool(u"msg_auto_download_videos"_s), true);
    QVERIFY(page->switchTile(3)->value());
}

void ChatSettingsScreenTest::sheetsMarkTheStoredChoice_data() {
    QTest::addColumn<int>("storedPreset");  // -1: none
    QTest::addColumn<int>("bubble");
    QTest::addColumn<int>("gradient");
    // The gradient column is 2 throughout, since no row stores a background. A stored preset of 25
    // matches none the sheet can mark, so the mark remains on 19, just as with an empty store.
    QTest::newRow("empty store") << -1 << 19 << 2;
    QTest::newRow("preset 4") << 4 << 4 << 2;
    QTest::newRow("preset 25 leaves 19") << 25 << 19 << 2;
}

void ChatSettingsScreenTest::sheetsMarkTheStoredChoice() {
    QFETCH(int, storedPreset);
    QFETCH(int, bubble);
    QFETCH(int, gradient);
    // The world is started without signing in, because these choices live in the local
    // preferences. The stored preset has to be written before the page and its sheet first read
    // it.
    QVERIFY(m_world->start());
    if (storedPreset >= 0) {
        m_world->container().read(preferencesProvider).setInt(u"bubble_preset_index"_s, storedPreset);
    }
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 800);
    m_window->show();
    ChatSettingsPage* page = show<ChatSettingsPage>(false);
    auto* bubbles = page->showBubbleSheet()->findChild<BubbleColorPickerSheet*>();
    QCoreApplication::processEvents();
    QTRY_COMPARE(bubbles->selectedIndex(), bubble);
    // The mark is checked twice: as the sheet's index and as the "selected" property on the cell
    // itself, so the two cannot drift apart unnoticed.
    QCOMPARE(bubbles->presetCell(bubble)->property("selected").toBool(), true);
    auto* backgrounds = page->showBackgroundSheet()->findChild<BackgroundPickerSheet*>();
    QTRY_COMPARE(backgrounds->selectedIndex(), gradient);
}

void ChatSettingsScreenTest::chooseFromAlbum() {
    QVERIFY(startSignedIn());
    QTemporaryDir pictures;
    const QString fixture = pictures.filePath(u"holiday photo.png"_s);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(fixture));
    // The bytes are read before anything is picked, so that the later comparison can show the
    // user's own file was left as it was.
    const QByteArray original = [&] {
        QFile file(fixture);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Takes the place of the platform's file dialog: whatever is asked on this channel, the answer
    // is the path of the picture made above.
    engine::MethodChannel(ImagePicker::channelName())
        .setMethodCallHandler([fixture](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(fixture);
        });
    ChatSettingsPage* page = show<ChatSettingsPage>(false);
    auto* sheet = page->showBackgroundSheet()->findChild<BackgroundPickerSheet*>();
    // The spy is attached before the click, and wait() then runs the event loop until the pick is
    // finished or the time is up.
    QSignalSpy finished(sheet, &BackgroundPickerSheet::albumPickFinished);
    clickWidget(sheet->albumButton());
    QVERIFY(finished.wait());
    const ChatBackground first = m_world->container().read(chatBackgroundProvider).state();
    QCOMPARE(first.type, ChatBackgroundType::image);
    QVERIFY(first.imagePath);
    // Both sides are canonical paths, since a temporary or data folder may be reached through a
    // symbolic link and plain text would then differ.
    const QString folder = QFileInfo(MediaSourcePolicy::chatBackgroundFolder()).canonicalFilePath();
    QCOMPARE(QFileInfo(*first.imagePath).canonicalPath(), folder);
    QVERIFY(QFileInfo(*first.imagePath).fileName() != u"holiday photo.png"_s);
    // The background in use is a copy under a new name in the app's own folder. The policy accepts
    // that copy and refuses the picked path, so storing the original path would leave a background
    // that may not be shown.
    QVERIFY(MediaSourcePolicy::decideChatBackground(*first.imagePath).isAllowed());
    QVERIFY(!MediaSourcePolicy::decideChatBackground(fixture).isAllowed());
    {
        QFile file(fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), original);
    }
    // The same picture is picked again. It gets another file name, so the state really changes,
    // and the first copy stays on disk.
    clickWidget(sheet->albumButton());
    QVERIFY(finished.wait());
    const ChatBackground second = m_world->container().read(chatBackgroundProvider).state();
    QVERIFY(*second.imagePath != *first.imagePath);
    QVERIFY(QFile::exists(*first.imagePath));
    Preferences& preferences = m_world->container().read(preferencesProvider);
    QCOMPARE(*preferences.readString(u"chat_bg_type"_s), u"image"_s);
    QCOMPARE(*preferences.readString(u"chat_bg_image"_s), *second.imagePath);
    // The choice survives a restart: a new holder over the same store reads it back.
    ChatBackgroundNotifier restarted(preferences);
    QCOMPARE(restarted.state(), second);
}

ZUVARO_TEST_MAIN(ChatSettingsScreenTest)
#include "tst_chat_settings_screen.moc"
