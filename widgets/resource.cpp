/*
 * Builds and hands out one shared object with the fonts, colours, pictures, sizes and positions
 * that widgets draw with. The first call of instance() or getFont() creates it, and the
 * constructor then registers the embedded files, fills the fields and sets up the font, in that
 * order. Pictures are set through image(), which also keeps a list of their addresses. The two
 * fitting functions start from the shared font and shrink it until a text fits a given space.
 * release() drops the object, and the next use builds a new one.
 */
#include "widgets/resource.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>

#include "basics/log.h"
#include "resources/brresources.h"

namespace {
Resource* s_instance = nullptr;
}

// Read while the object is being built, so a changed path takes effect only if it is set before
// the first use or between release() and the next use.
QString Resource::fontFile = QStringLiteral(":arialuni-sim.ttf");

Resource* Resource::instance()
{
    // The pointer is set only after the constructor has returned. Nothing in the constructor may
    // therefore call instance() or getFont(), as that would start another construction inside the
    // first.
    if (!s_instance)
        s_instance = new Resource;
    return s_instance;
}

void Resource::release()
{
    // Deleting null does nothing, so this may be called without an object. Pointers obtained from
    // instance() earlier are invalid afterwards.
    delete s_instance;
    s_instance = nullptr;
}

bool Resource::exists()
{
    return s_instance != nullptr;
}

QFont Resource::getFont(int pixelSize)
{
    // Works on a copy, so the size does not stick to the shared font, while family and style
    // strategy carry over.
    QFont f = instance()->font;
    f.setPixelSize(pixelSize);
    return f;
}

QFont Resource::fittingFont(const QRect& box, int pixelSize, const QString& text)
{
    // The floor is three quarters of the wanted size but at least 12. For 32 it is 24: sizes 32
    // down to 25 are measured, and 24 is returned without measuring. A wanted size of 10 comes
    // back as 12.
    const int floor = qMax(12, int(pixelSize * 0.75));
    if (pixelSize <= floor)
        return getFont(floor);
    for (int size = pixelSize; size > floor; --size) {
        const QFont f = getFont(size);
        const QFontMetrics metrics(f);
        if (metrics.horizontalAdvance(text) < box.width() && metrics.height() < box.height())
            return f;
    }
    return getFont(floor);
}

QFont Resource::linesFittingFont(int height, int pixelSize, const QString& text)
{
    // A text without a line break gets the wanted size unmeasured. For longer texts only the
    // height is checked, not the width.
    const int lines = text.count(QLatin1Char('\n')) + 1;
    if (lines < 2)
        return getFont(pixelSize);
    const int smallest = 9;
    int size = pixelSize;
    // Laid out as drawText lays it out, so that lines in a fallback font
    // (Arabic, Chinese) count with their own height; their ink reaches a
    // pixel or two beyond the line, hence the spare pixels.
    const int spare = 3;
    const QRect page(0, 0, 4096, 4096);
    // The spare is kept twice, so a height of 50 leaves 44 pixels for the text. The loop stops at
    // 9 even if the text is still too tall, and a wanted size below 9 is returned as it is.
    while (size > smallest
           && QFontMetrics(getFont(size)).boundingRect(page, Qt::AlignLeft | Qt::AlignTop, text).height()
                  > height - 2 * spare)
        --size;
    return getFont(size);
}

void Resource::image(AlternateImage& member, const char* name)
{
    member = AlternateImage(QString::fromLatin1(name));
    // Stores the member's address, not a copy, so the member must stay in place for as long as the
    // list is used. That holds for the fields of this object; a local variable would leave a
    // dangling entry. Two members with the same picture make two entries.
    m_images.push_back(&member);
}

// QRect counts both corner points, so (0, 0) to (479, 271) is 480 by 272 pixels. The rectangles in
// the body are written the same way.
Resource::Resource()
    : screenRect(QPoint(0, 0), QPoint(479, 271))
    , font(QString::fromLatin1(fontFamily))
{
    // Pictures and font are embedded in br_resources; tests make a Resource
    // without any input/output layer that would register them.
    initBrevantoResources();
    textColor = Qt::black;
    backgroundColor = Qt::black;
    spacing = 3;
    statusLineTextColor = Qt::black;

    static const char* const batteryNames[6][2] = {
        {":battery-0", ":battery-0-charge"}, {":battery-1", ":battery-1-charge"},
        {":battery-2", ":battery-2-charge"}, {":battery-3", ":battery-3-charge"},
        {":battery-4", ":battery-4-charge"}, {":battery-5", ":battery-5-charge"}};
    // The row is the level, 0 to 5, and the column picks the plain or the charge picture, so both
    // member arrays need six entries.
    for (int level = 0; level < 6; ++level) {
        image(batteryImage[level], batteryNames[level][0]);
        image(batteryChargeImage[level], batteryNames[level][1]);
    }
    image(batteryFailImage, ":battery-fail");
    statusLineValue = 32;
    batteryPos = QPoint(418, 7);
    maintenancePos = QPoint(180, 0);
    clockRect = QRect(QPoint(354, 0), QPoint(419, 33));
    // Spans x = 252 to 477 and so covers the columns of clockRect and of batteryPos; moving one of
    // them means checking the others.
    statusTextRect = QRect(QPoint(252, 2), QPoint(477, 35));
    mutePos = QPoint(200, 0);
    statusLineInsets[0] = 294;
    statusLineInsets[1] = statusLineInsets[2] = statusLineInsets[3] = 0;
    modeButtonCorner = QSize(119, 33);
    statusLineFontSize = 22;
    statusLineSmallFontSize = 20;
    image(statusLineImage, ":statusline");
    image(alarmMuteImage, ":alarm-mute");
    image(alarmOnImage, ":alarm-on");
    image(adultImage, ":adult");
    image(childImage, ":child");
    image(infantImage, ":infant");
    image(statusLineModusImage, ":statusline-modus");
    alarmLineRect = QRect(QPoint(0, 0), QPoint(479, 33));
    // Starts at the same corner as alarmLineRect but reaches down to y = 65, so the two overlap in
    // the top 34 rows.
    headerRect = QRect(QPoint(0, 0), QPoint(479, 65));
    gasTypePos = QPoint(120, 0);
    image(gasTypeO2_100Image, ":statusline-o2-100");
    image(gasTypeO2_93Image, ":statusline-o2-93");

    infoOverlayFontSize = 32;
    infoOverlayRect = QRect(QPoint(0, 0), QPoint(319, 49));
    infoOverlayColor = QColor(255, 0, 255);

    // The four steady colours are all black; only medium and high have a flash colour of their
    // own.
    alarmLineNoAlarmColor = Qt::black;
    alarmLineTextMargin = 8;
    alarmLineValue = 0;
    alarmLineLowColor = Qt::black;
    alarmLineMediumColor = Qt::black;
    alarmLineMediumFlashColor = QColor(255, 213, 0);
    alarmLineHighColor = Qt::black;
    alarmLineHighFlashColor = QColor(255, 0, 0);
    image(alarmLineGrayImage, ":alarmline-gray");
    image(alarmLineCyanImage, ":alarmline-cyan-1");
    image(alarmLineYellowImage, ":alarmline-yellow-1");
    image(alarmLineYellowFlashImage, ":alarmline-yellow-2");
    image(alarmLineRedImage, ":alarmline-red-1");
    image(alarmLineRedFlashImage, ":alarmline-red-2");
    // This area and headerTextRect are both 424 pixels wide, 27 to 450 and 54 to 477, though they
    // begin at different columns.
    alarmTextRect = QRect(QPoint(27, 0), QPoint(450, 31));
    headerTextRect = QRect(QPoint(54, 0), QPoint(477, 65));
    alarmLineFontSize = 22;
    // Begins at y = 68 and is 204 pixels high, ending on the last screen row. NumberEditor places
    // its cells with the same two numbers.
    functionTestRect = QRect(QPoint(0, 68), QPoint(479, 271));

    image(bargraphBgImage, ":bargraph_bg");
    image(bargraphFillImage, ":bargraph_fill");
    image(bargraphFillRedImage, ":bargraph_fill_red");
    image(bargraphMaxUpImage, ":bargraph_max_up");
    image(bargraphMaxDownImage, ":bargraph_max_down");
    image(bargraphPmaxRedImage, ":bargraph_Pmax_red");
    image(bargraphPmaxWhiteImage, ":bargraph_Pmax_white");

    image(mainMenuUpOverlayImage, ":main-menu-up-overlay");
    image(mainMenuDownOverlayImage, ":main-menu-down-overlay");
    image(mainMenuTitleImage, ":main-menu-title");
    image(mainMenuBackgroundImage, ":main-menu-background");
    image(mainLimitImage, ":main-limit");
    scrollColor = QColor(60, 60, 60);
    image(scrollIndicatorUpImage, ":menu-scroll_indicator_up");
    image(scrollIndicatorDownImage, ":menu-scroll_indicator_down");
    image(scrollIndicatorUpDownImage, ":menu-scroll_indicator_up_down");
    image(mainBackImage, ":main-back");
    image(mainBackFocusImage, ":main-back-focus");
    image(startMenuAdultImage, ":startmenu-adult");
    image(startMenuAdultFocusImage, ":startmenu-adult-focus");
    buttonFontSize = 16;
    buttonTextMargin = 4;
    buttonTextColor = Qt::black;
    buttonDisabledTextColor = QColor(160, 160, 164);

    image(patientSizeEntryParamPreviewZoomImage, ":patientSizeEntryParamPreview_zoom");
    image(patientSizeEntryParamPreviewWarnImage, ":patientSizeEntryParamPreview_warn");
    image(previewVentParamsHeadImage, ":preview_vent_params_head");
    image(newPatientPreviewVentParamsHeadImage, ":new_patient_preview_vent_params_head");
    image(confirmPresetsMenuButtonImage, ":confirmPresetsMenu_button");
    image(confirmPresetsMenuZoomImage, ":confirmPresetsMenu_zoom");
    image(confirmPresetsMenuFocusImage, ":confirmPresetsMenu_focus");
    image(confirmMenuHeadImage, ":confirmMenuHead");
    image(mainCursorImage, ":main-cursor");
    image(confirmMenuLimitImage, ":confirmMenuLimit");
    image(bigMenuButtonImage, ":bigmenu-button");
    image(bigMenuButtonZoomImage, ":bigmenu-button-zoom");
    image(bigMenuButtonFocusImage, ":bigmenu-button-focus");
    image(bigMenuButtonNoScrollbarImage, ":bigmenu-button-no-scrollbar");
    image(bigMenuButtonFocusNoScrollbarImage, ":bigmenu-button-focus-no-scrollbar");
    image(menuButtonWarnImage, ":menu-button-warn");
    image(bigMenuButtonWarnImage, ":bigmenu-button-warn");
    image(bigMenuButtonSplitImage, ":bigmenu-button-split");
    image(bigMenuButtonSplitFocusImage, ":bigmenu-button-split-focus");
    image(bigMenuButtonSplitNoScrollbarImage, ":bigmenu-button-split-no-scrollbar");
    image(bigMenuButtonSplitFocusNoScrollbarImage, ":bigmenu-button-split-focus-no-scrollbar");
    image(bigMenuButtonSplitLimitImage, ":bigmenu-button-split-limit");
    // NumberEditor sizes both of its buttons after this picture, so the three that follow need the
    // same dimensions to fill them exactly.
    image(dialogButtonCheckImage, ":dialog-button-check");
    image(dialogButtonCheckFocusImage, ":dialog-button-check-focus");
    image(dialogButtonXImage, ":dialog-button-x");
    image(dialogButtonXFocusImage, ":dialog-button-x-focus");
    image(operatorMenuButtonBackImage, ":operator-menu-button-back");
    image(operatorMenuButtonBackFocusImage, ":operator-menu-button-back-focus");
    image(menuTitleImage, ":menu-title");
    image(menuBackgroundImage, ":menu-background");
    image(menuButtonImage, ":menu-button");
    image(menuButtonZoomImage, ":menu-button-zoom");
    image(menuButtonLimitImage, ":menu-button-limit");
    image(menuButtonFocusImage, ":menu-button-focus");
    image(menuOptionEnabledImage, ":menu-option-enabled");
    image(menuOptionEnabledFocusImage, ":menu-option-enabled-focus");
    image(menuOptionDisabledImage, ":menu-option-disabled");
    image(menuOptionDisabledFocusImage, ":menu-option-disabled-focus");
    image(menuOptionNotAvailableImage, ":menu-option-not-available");
    image(epButtonImage, ":EP-button");
    image(epEmptyImage, ":EP-empty");
    image(epLimitImage, ":EP-limit");
    image(epZoomImage, ":EP-zoom");
    image(epZoomWarnImage, ":EP-zoom-warn");
    image(epButtonFocusImage, ":EP-button_focus");
    image(measureFieldImage, ":measure-field");
    image(measureFieldAlarmImage, ":measure-field_alarm");
    image(o2SetpointMeasureFieldImage, ":o2-setpoint-measure-field");
    // NumberEditor moves its content down by 68 when its background is taller than 204 pixels, so
    // a replacement of another height can shift the digits.
    image(codeDialogBackgroundImage, ":codedialog-background");
    image(codeDialogBackgroundBigImage, ":codedialog-background-big");
    // Uses the same picture names as bigMenuButtonSplitImage and its focus partner, as do the
    // small buttons below; a change to those pictures shows in all of these members.
    image(codeDialogButtonImage, ":bigmenu-button-split");
    image(codeDialogButtonFocusImage, ":bigmenu-button-split-focus");
    // Its width is the spacing of the digit row in NumberEditor: a wider picture spreads the cells
    // and moves the start of the row to the left.
    image(codeDialogDefaultImage, ":codedialog-default");
    image(codeDialogCursorImage, ":codedialog-cursor");
    image(codeDialogSmallButtonImage, ":bigmenu-button-split");
    image(codeDialogSmallButtonFocusImage, ":bigmenu-button-split-focus");
    image(codeDialogSmallDefaultImage, ":codedialog-small-default");
    image(codeDialogSmallCursorImage, ":codedialog-small-cursor");

    // An array member cannot be assigned from another array, hence the copy; measureFontSizes
    // needs room for eight entries. The sizes are not sorted, so their positions must be kept.
    static const int measureSizes[8] = {22, 28, 35, 25, 50, 15, 15, 15};
    std::copy(measureSizes, measureSizes + 8, measureFontSizes);
    measureTextColor = Qt::black;

    image(triggerInsensitiveImage, ":triggerInspSimple_insensitive");
    image(triggerInsensitiveZoomImage, ":triggerInspSimple_insensitive-zoom");
    image(triggerNormalImage, ":triggerInspSimple_normal");
    image(triggerNormalZoomImage, ":triggerInspSimple_normal-zoom");
    image(triggerSensitiveImage, ":triggerInspSimple_sensitive");
    image(triggerSensitiveZoomImage, ":triggerInspSimple_sensitive-zoom");
    image(modePopupImage, ":moduspopup");
    modePopupFontSize = 30;
    functionTestFontSize = 15;
    functionTestResultTitleSize = 23;
    functionTestResultTextSize = 13;

    image(fktPrepImage, ":fkt_prep");
    image(fktO2TestImage, ":fkt_o2_test");
    image(fktO2StartTestImage, ":fkt_o2_starttest");
    image(functionTestBlowerEndImage, ":functiontest-blower-end");
    image(functionTestLedImage, ":functiontest-led");
    image(functionTestSoundImage, ":functiontest-sound");
    image(buttonsBackgroundImage, ":functiontest-buttons-background");
    image(buttonsBackgroundMenuImage, ":functiontest-buttons-background-menu");
    image(encoderClockwiseFailedImage, ":functiontest-buttons-encoder-clockwise-failed");
    image(encoderClockwisePassedImage, ":functiontest-buttons-encoder-clockwise-passed");
    image(encoderCounterClockwiseFailedImage, ":functiontest-buttons-encoder-counterclockwise-failed");
    image(encoderCounterClockwisePassedImage, ":functiontest-buttons-encoder-counterclockwise-passed");
    image(encoderButtonFailedImage, ":functiontest-buttons-encoder-button-failed");
    image(encoderButtonPassedImage, ":functiontest-buttons-encoder-button-passed");
    image(buttonTestRedMenuImage, ":fkt_buttontest_red_menu");
    image(buttonTestGreenMenuImage, ":fkt_buttontest_green_menu");
    image(buttonTestRedAlarmImage, ":fkt_buttontest_red_alarm");
    image(buttonTestGreenAlarmImage, ":fkt_buttontest_green_alarm");
    image(buttonTestRedTriggerImage, ":fkt_buttontest_red_kalotrigger");
    image(buttonTestGreenTriggerImage, ":fkt_buttontest_green_kalotrigger");
    image(filterWearImage, ":functiontest-filterwear");
    image(filterWearReplaceImage, ":functiontest-filterwear-replace-filter");
    image(filterWearBadImage, ":functiontest-filterwear-bad");
    image(filterWearMediumImage, ":functiontest-filterwear-medium");
    image(filterWearGoodImage, ":functiontest-filterwear-good");
    image(filterWearEmptyImage, ":functiontest-filterwear-empty");
    image(filterWearEmptyBottomImage, ":functiontest-filterwear-empty-bottom");
    image(filterWearGreenImage, ":functiontest-filterwear-green");
    image(filterWearGreenBottomImage, ":functiontest-filterwear-green-bottom");
    image(filterWearRedBottomImage, ":functiontest-filterwear-red-bottom");
    image(filterWearYellowImage, ":functiontest-filterwear-yellow");
    image(filterWearYellowBottomImage, ":functiontest-filterwear-yellow-bottom");
    image(resultsFailedImage, ":functiontest-results-failed");
    image(resultsPassedImage, ":functiontest-results-passed");
    image(symbolAttentionImage, ":fkt_symbol_achtung");
    image(symbolGaImage, ":fkt_symbol_ga");
    image(symbolServiceImage, ":fkt_symbol_service");
    image(gaIconYellowScreenImage, ":ga-icon-yellow-screen");
    image(serviceIconYellowScreenImage, ":service-icon-yellow-screen");
    image(maintenanceImage, ":maintenance");

    // This is 460 by 28 pixels and leaves ten pixels free at the left, the right and the top of
    // the screen.
    updateTitleRect = QRect(QPoint(10, 10), QPoint(469, 37));
    dialogFontSize = 20;
    tableFontSize = 16;

    image(screenTestImage, ":screentest");
    image(moduleTestLeftImage, ":moduletest-left");
    image(moduleTestLeftFocusImage, ":moduletest-left-focus");
    image(moduleTestLeftScrollUpImage, ":moduletest-left-scroll-up");
    image(moduleTestLeftScrollDownImage, ":moduletest-left-scroll-down");
    image(moduleTestRightImage, ":moduletest-right");
    image(moduleTestRightFocusImage, ":moduletest-right-focus");
    image(moduleTestRightScrollUpImage, ":moduletest-right-scroll-up");
    image(moduleTestRightScrollDownImage, ":moduletest-right-scroll-down");
    image(moduleTestBackgroundImage, ":moduletest-background");
    image(moduleTestTitleImage, ":moduletest-title");
    image(moduleTestButtonImage, ":moduletest-button");
    image(moduleTestButtonFocusImage, ":moduletest-button-focus");
    image(moduleTestButtonZoomImage, ":moduletest-button-zoom");
    image(moduleTestDataImage, ":moduletest-data");
    image(moduleTestHeaderImage, ":moduletest-header");
    image(moduleTestLeftButtonImage, ":moduletest-left-button");
    image(moduleTestLeftButtonTitleImage, ":moduletest-left-button-title");
    image(moduleTestLeftButtonBackImage, ":moduletest-left-button-back");
    image(moduleTestLeftButtonBackFocusImage, ":moduletest-left-button-back-focus");
    image(moduleTestButtonBackImage, ":moduletest-button-back");
    image(moduleTestButtonBackFocusImage, ":moduletest-button-back-focus");

    // The default font path begins with a colon and so names an embedded file, which can be found
    // only once the resources have been registered.
    addSimulationFont();
    // Missing glyphs must show as missing, not borrowed from another family.
    font.setStyleStrategy(QFont::NoFontMerging);
}

void Resource::addSimulationFont()
{
    // Without the file, the fonts registered so far stay untouched and no error is logged.
    if (!QFile::exists(fontFile))
        return;
    // Removes each font the application has registered, also those added elsewhere, so that
    // building the object again after release() does not pile up duplicates. If adding then fails,
    // they stay removed and only the log tells.
    QFontDatabase::removeAllApplicationFonts();
    if (QFontDatabase::addApplicationFont(fontFile) == -1)
        LOG(3, "failed to add simulation font");
}
