#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

#include "widgets/alternateimage.h"

// The look of the device screen in one table: the 480 x 272 screen, the base
// font, colours, pixel sizes, positions and the pictures of the image tree.
// Made on first use (instance(), getFont(), fittingFont()); the program's
// entry deletes it with release() after the event loop. Nothing is decoded
// at construction: every picture is an AlternateImage that loads when drawn.
// Screens read the members directly; nothing changes them after
// construction.
class Resource
{
public:
    static Resource* instance();
    // Deletes the singleton and clears the pointer (a later use makes a new one).
    static void release();
    static bool exists();

    // The base font at a pixel size.
    static QFont getFont(int pixelSize);
    // The largest pixel size from pixelSize down to max(12, 3/4 pixelSize)
    // at which text is strictly narrower and lower than box; the floor size
    // when none fits.
    static QFont fittingFont(const QRect& box, int pixelSize, const QString& text);
    // The font at pixelSize; for a text of several lines the largest size
    // from pixelSize down (not below 9) at which all its lines stand inside
    // height with three pixels to spare above and below.
    static QFont linesFittingFont(int height, int pixelSize, const QString& text);

    // Font file added as application font when it exists; tests point it at
    // a broken file before the first use.
    static QString fontFile;
    static constexpr const char* fontFamily = "Arial STD2";

    // The pictures of the table in declaration order (174, some names twice).
    const std::vector<const AlternateImage*>& images() const { return m_images; }

    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // ---- the table, in declaration order ----
    QRect screenRect;                  // (0, 0)-(479, 271)
    QFont font;                        // "Arial STD2", no font merging
    QColor textColor;                  // black
    QColor backgroundColor;            // black
    int spacing;                       // 3: gaps of encoder fields and test pages
    QColor statusLineTextColor;        // black

    // Status line.
    // By charge level 0..5; images() lists them as the table does,
    // ":battery-0", ":battery-0-charge", ":battery-1", ...
    AlternateImage batteryImage[6];        // ":battery-0" .. ":battery-5"
    AlternateImage batteryChargeImage[6];  // ":battery-0-charge" .. ":battery-5-charge"
    AlternateImage batteryFailImage;       // ":battery-fail"
    int statusLineValue;               // 32
    QPoint batteryPos;                 // (418, 7)
    QPoint maintenancePos;             // (180, 0) maintenance symbol
    QRect clockRect;                   // (354, 0)-(419, 33)
    QRect statusTextRect;              // (252, 2)-(477, 35)
    QPoint mutePos;                    // (200, 0) mute state
    int statusLineInsets[4];           // 294, 0, 0, 0
    QSize modeButtonCorner;            // 119, 33
    int statusLineFontSize;            // 22, shrunk with fittingFont
    int statusLineSmallFontSize;       // 20 (clock)
    AlternateImage statusLineImage;        // ":statusline"
    AlternateImage alarmMuteImage;         // ":alarm-mute"
    AlternateImage alarmOnImage;           // ":alarm-on"
    AlternateImage adultImage;             // ":adult"
    AlternateImage childImage;             // ":child"
    AlternateImage infantImage;            // ":infant"
    AlternateImage statusLineModusImage;   // ":statusline-modus"
    QRect alarmLineRect;               // (0, 0)-(479, 33)
    QRect headerRect;                  // (0, 0)-(479, 65)
    QPoint gasTypePos;                 // (120, 0)
    AlternateImage gasTypeO2_100Image;     // ":statusline-o2-100"
    AlternateImage gasTypeO2_93Image;      // ":statusline-o2-93"

    // Information overlay.
    int infoOverlayFontSize;           // 32
    QRect infoOverlayRect;             // (0, 0)-(319, 49)
    QColor infoOverlayColor;           // magenta

    // Alarm line: text colours by priority, plain and flashing phase.
    QColor alarmLineNoAlarmColor;      // black
    int alarmLineTextMargin;           // 8
    int alarmLineValue;                // 0
    QColor alarmLineLowColor;          // black
    QColor alarmLineMediumColor;       // black
    QColor alarmLineMediumFlashColor;  // (255, 213, 0)
    QColor alarmLineHighColor;         // black
    QColor alarmLineHighFlashColor;    // red
    AlternateImage alarmLineGrayImage;     // ":alarmline-gray"
    AlternateImage alarmLineCyanImage;     // ":alarmline-cyan-1"
    AlternateImage alarmLineYellowImage;   // ":alarmline-yellow-1"
    AlternateImage alarmLineYellowFlashImage; // ":alarmline-yellow-2"
    AlternateImage alarmLineRedImage;      // ":alarmline-red-1"
    AlternateImage alarmLineRedFlashImage; // ":alarmline-red-2"
    QRect alarmTextRect;               // (27, 0)-(450, 31)
    QRect headerTextRect;              // (54, 0)-(477, 65)
    int alarmLineFontSize;             // 22
    QRect functionTestRect;            // (0, 68)-(479, 271): below status and alarm line

    // Pressure bar graph.
    AlternateImage bargraphBgImage;        // ":bargraph_bg"
    AlternateImage bargraphFillImage;      // ":bargraph_fill"
    AlternateImage bargraphFillRedImage;   // ":bargraph_fill_red"
    AlternateImage bargraphMaxUpImage;     // ":bargraph_max_up"
    AlternateImage bargraphMaxDownImage;   // ":bargraph_max_down"
    AlternateImage bargraphPmaxRedImage;   // ":bargraph_Pmax_red"
    AlternateImage bargraphPmaxWhiteImage; // ":bargraph_Pmax_white"

    // Main menu.
    AlternateImage mainMenuUpOverlayImage;   // ":main-menu-up-overlay"
    AlternateImage mainMenuDownOverlayImage; // ":main-menu-down-overlay"
    AlternateImage mainMenuTitleImage;       // ":main-menu-title"
    AlternateImage mainMenuBackgroundImage;  // ":main-menu-background"
    AlternateImage mainLimitImage;           // ":main-limit"
    QColor scrollColor;                // (60, 60, 60)
    AlternateImage scrollIndicatorUpImage;     // ":menu-scroll_indicator_up"
    AlternateImage scrollIndicatorDownImage;   // ":menu-scroll_indicator_down"
    AlternateImage scrollIndicatorUpDownImage; // ":menu-scroll_indicator_up_down"
    AlternateImage mainBackImage;            // ":main-back"
    AlternateImage mainBackFocusImage;       // ":main-back-focus"
    AlternateImage startMenuAdultImage;      // ":startmenu-adult"
    AlternateImage startMenuAdultFocusImage; // ":startmenu-adult-focus"
    int buttonFontSize;                // 16
    int buttonTextMargin;              // 4
    QColor buttonTextColor;            // black
    QColor buttonDisabledTextColor;    // (160, 160, 164)

    // Screens, menus, dialogs, editors and fields (58 pictures).
    AlternateImage patientSizeEntryParamPreviewZoomImage; // ":patientSizeEntryParamPreview_zoom"
    AlternateImage patientSizeEntryParamPreviewWarnImage; // ":patientSizeEntryParamPreview_warn"
    AlternateImage previewVentParamsHeadImage;            // ":preview_vent_params_head"
    AlternateImage newPatientPreviewVentParamsHeadImage;  // ":new_patient_preview_vent_params_head"
    AlternateImage confirmPresetsMenuButtonImage;         // ":confirmPresetsMenu_button"
    AlternateImage confirmPresetsMenuZoomImage;           // ":confirmPresetsMenu_zoom"
    AlternateImage confirmPresetsMenuFocusImage;          // ":confirmPresetsMenu_focus"
    AlternateImage confirmMenuHeadImage;                  // ":confirmMenuHead"
    AlternateImage mainCursorImage;                       // ":main-cursor"
    AlternateImage confirmMenuLimitImage;                 // ":confirmMenuLimit"
    AlternateImage bigMenuButtonImage;                    // ":bigmenu-button"
    AlternateImage bigMenuButtonZoomImage;                // ":bigmenu-button-zoom"
    AlternateImage bigMenuButtonFocusImage;               // ":bigmenu-button-focus"
    AlternateImage bigMenuButtonNoScrollbarImage;         // ":bigmenu-button-no-scrollbar"
    AlternateImage bigMenuButtonFocusNoScrollbarImage;    // ":bigmenu-button-focus-no-scrollbar"
    AlternateImage menuButtonWarnImage;                   // ":menu-button-warn"
    AlternateImage bigMenuButtonWarnImage;                // ":bigmenu-button-warn"
    AlternateImage bigMenuButtonSplitImage;               // ":bigmenu-button-split"
    AlternateImage bigMenuButtonSplitFocusImage;          // ":bigmenu-button-split-focus"
    AlternateImage bigMenuButtonSplitNoScrollbarImage;    // ":bigmenu-button-split-no-scrollbar"
    AlternateImage bigMenuButtonSplitFocusNoScrollbarImage; // ":bigmenu-button-split-focus-no-scrollbar"
    AlternateImage bigMenuButtonSplitLimitImage;          // ":bigmenu-button-split-limit"
    AlternateImage dialogButtonCheckImage;                // ":dialog-button-check"
    AlternateImage dialogButtonCheckFocusImage;           // ":dialog-button-check-focus"
    AlternateImage dialogButtonXImage;                    // ":dialog-button-x"
    AlternateImage dialogButtonXFocusImage;               // ":dialog-button-x-focus"
    AlternateImage operatorMenuButtonBackImage;           // ":operator-menu-button-back"
    AlternateImage operatorMenuButtonBackFocusImage;      // ":operator-menu-button-back-focus"
    AlternateImage menuTitleImage;                        // ":menu-title"
    AlternateImage menuBackgroundImage;                   // ":menu-background"
    AlternateImage menuButtonImage;                       // ":menu-button"
    AlternateImage menuButtonZoomImage;                   // ":menu-button-zoom"
    AlternateImage menuButtonLimitImage;                  // ":menu-button-limit"
    AlternateImage menuButtonFocusImage;                  // ":menu-button-focus"
    AlternateImage menuOptionEnabledImage;                // ":menu-option-enabled"
    AlternateImage menuOptionEnabledFocusImage;           // ":menu-option-enabled-focus"
    AlternateImage menuOptionDisabledImage;               // ":menu-option-disabled"
    AlternateImage menuOptionDisabledFocusImage;          // ":menu-option-disabled-focus"
    AlternateImage menuOptionNotAvailableImage;           // ":menu-option-not-available"
    AlternateImage epButtonImage;                         // ":EP-button"
    AlternateImage epEmptyImage;                          // ":EP-empty"
    AlternateImage epLimitImage;                          // ":EP-limit"
    AlternateImage epZoomImage;                           // ":EP-zoom"
    AlternateImage epZoomWarnImage;                       // ":EP-zoom-warn"
    AlternateImage epButtonFocusImage;                    // ":EP-button_focus"
    AlternateImage measureFieldImage;                     // ":measure-field"
    AlternateImage measureFieldAlarmImage;                // ":measure-field_alarm"
    AlternateImage o2SetpointMeasureFieldImage;           // ":o2-setpoint-measure-field"
    AlternateImage codeDialogBackgroundImage;             // ":codedialog-background"
    AlternateImage codeDialogBackgroundBigImage;          // ":codedialog-background-big"
    AlternateImage codeDialogButtonImage;                 // ":bigmenu-button-split"
    AlternateImage codeDialogButtonFocusImage;            // ":bigmenu-button-split-focus"
    AlternateImage codeDialogDefaultImage;                // ":codedialog-default"
    AlternateImage codeDialogCursorImage;                 // ":codedialog-cursor"
    AlternateImage codeDialogSmallButtonImage;            // ":bigmenu-button-split"
    AlternateImage codeDialogSmallButtonFocusImage;       // ":bigmenu-button-split-focus"
    AlternateImage codeDialogSmallDefaultImage;           // ":codedialog-small-default"
    AlternateImage codeDialogSmallCursorImage;            // ":codedialog-small-cursor"

    // Measured-value and encoder fields: value fonts 22, 28, 35; unit fonts
    // 25, 50, 15; label fonts 15, 15.
    int measureFontSizes[8];
    QColor measureTextColor;           // black

    // Trigger setting and mode popup.
    AlternateImage triggerInsensitiveImage;     // ":triggerInspSimple_insensitive"
    AlternateImage triggerInsensitiveZoomImage; // ":triggerInspSimple_insensitive-zoom"
    AlternateImage triggerNormalImage;          // ":triggerInspSimple_normal"
    AlternateImage triggerNormalZoomImage;      // ":triggerInspSimple_normal-zoom"
    AlternateImage triggerSensitiveImage;       // ":triggerInspSimple_sensitive"
    AlternateImage triggerSensitiveZoomImage;   // ":triggerInspSimple_sensitive-zoom"
    AlternateImage modePopupImage;              // ":moduspopup"
    int modePopupFontSize;             // 30
    int functionTestFontSize;          // 15
    int functionTestResultTitleSize;   // 23
    int functionTestResultTextSize;    // 13

    // Function tests, filter wear and icons (40 pictures).
    AlternateImage fktPrepImage;                       // ":fkt_prep"
    AlternateImage fktO2TestImage;                     // ":fkt_o2_test"
    AlternateImage fktO2StartTestImage;                // ":fkt_o2_starttest"
    AlternateImage functionTestBlowerEndImage;         // ":functiontest-blower-end"
    AlternateImage functionTestLedImage;               // ":functiontest-led"
    AlternateImage functionTestSoundImage;             // ":functiontest-sound"
    AlternateImage buttonsBackgroundImage;             // ":functiontest-buttons-background"
    AlternateImage buttonsBackgroundMenuImage;         // ":functiontest-buttons-background-menu"
    AlternateImage encoderClockwiseFailedImage;        // ":functiontest-buttons-encoder-clockwise-failed"
    AlternateImage encoderClockwisePassedImage;        // ":functiontest-buttons-encoder-clockwise-passed"
    AlternateImage encoderCounterClockwiseFailedImage; // ":functiontest-buttons-encoder-counterclockwise-failed"
    AlternateImage encoderCounterClockwisePassedImage; // ":functiontest-buttons-encoder-counterclockwise-passed"
    AlternateImage encoderButtonFailedImage;           // ":functiontest-buttons-encoder-button-failed"
    AlternateImage encoderButtonPassedImage;           // ":functiontest-buttons-encoder-button-passed"
    AlternateImage buttonTestRedMenuImage;             // ":fkt_buttontest_red_menu"
    AlternateImage buttonTestGreenMenuImage;           // ":fkt_buttontest_green_menu"
    AlternateImage buttonTestRedAlarmImage;            // ":fkt_buttontest_red_alarm"
    AlternateImage buttonTestGreenAlarmImage;          // ":fkt_buttontest_green_alarm"
    AlternateImage buttonTestRedTriggerImage;          // ":fkt_buttontest_red_kalotrigger"
    AlternateImage buttonTestGreenTriggerImage;        // ":fkt_buttontest_green_kalotrigger"
    AlternateImage filterWearImage;                    // ":functiontest-filterwear"
    AlternateImage filterWearReplaceImage;             // ":functiontest-filterwear-replace-filter"
    AlternateImage filterWearBadImage;                 // ":functiontest-filterwear-bad"
    AlternateImage filterWearMediumImage;              // ":functiontest-filterwear-medium"
    AlternateImage filterWearGoodImage;                // ":functiontest-filterwear-good"
    AlternateImage filterWearEmptyImage;               // ":functiontest-filterwear-empty"
    AlternateImage filterWearEmptyBottomImage;         // ":functiontest-filterwear-empty-bottom"
    AlternateImage filterWearGreenImage;               // ":functiontest-filterwear-green"
    AlternateImage filterWearGreenBottomImage;         // ":functiontest-filterwear-green-bottom"
    AlternateImage filterWearRedBottomImage;           // ":functiontest-filterwear-red-bottom"
    AlternateImage filterWearYellowImage;              // ":functiontest-filterwear-yellow"
    AlternateImage filterWearYellowBottomImage;        // ":functiontest-filterwear-yellow-bottom"
    AlternateImage resultsFailedImage;                 // ":functiontest-results-failed"
    AlternateImage resultsPassedImage;                 // ":functiontest-results-passed"
    AlternateImage symbolAttentionImage;               // ":fkt_symbol_achtung"
    AlternateImage symbolGaImage;                      // ":fkt_symbol_ga"
    AlternateImage symbolServiceImage;                 // ":fkt_symbol_service"
    AlternateImage gaIconYellowScreenImage;            // ":ga-icon-yellow-screen"
    AlternateImage serviceIconYellowScreenImage;       // ":service-icon-yellow-screen"
    AlternateImage maintenanceImage;                   // ":maintenance"

    QRect updateTitleRect;             // (10, 10)-(469, 37)
    int dialogFontSize;                // 20
    int tableFontSize;                 // 16

    // Screen test and module-test page (22 pictures).
    AlternateImage screenTestImage;                    // ":screentest"
    AlternateImage moduleTestLeftImage;                // ":moduletest-left"
    AlternateImage moduleTestLeftFocusImage;           // ":moduletest-left-focus"
    AlternateImage moduleTestLeftScrollUpImage;        // ":moduletest-left-scroll-up"
    AlternateImage moduleTestLeftScrollDownImage;      // ":moduletest-left-scroll-down"
    AlternateImage moduleTestRightImage;               // ":moduletest-right"
    AlternateImage moduleTestRightFocusImage;          // ":moduletest-right-focus"
    AlternateImage moduleTestRightScrollUpImage;       // ":moduletest-right-scroll-up"
    AlternateImage moduleTestRightScrollDownImage;     // ":moduletest-right-scroll-down"
    AlternateImage moduleTestBackgroundImage;          // ":moduletest-background"
    AlternateImage moduleTestTitleImage;               // ":moduletest-title"
    AlternateImage moduleTestButtonImage;              // ":moduletest-button"
    AlternateImage moduleTestButtonFocusImage;         // ":moduletest-button-focus"
    AlternateImage moduleTestButtonZoomImage;          // ":moduletest-button-zoom"
    AlternateImage moduleTestDataImage;                // ":moduletest-data"
    AlternateImage moduleTestHeaderImage;              // ":moduletest-header"
    AlternateImage moduleTestLeftButtonImage;          // ":moduletest-left-button"
    AlternateImage moduleTestLeftButtonTitleImage;     // ":moduletest-left-button-title"
    AlternateImage moduleTestLeftButtonBackImage;      // ":moduletest-left-button-back"
    AlternateImage moduleTestLeftButtonBackFocusImage; // ":moduletest-left-button-back-focus"
    AlternateImage moduleTestButtonBackImage;          // ":moduletest-button-back"
    AlternateImage moduleTestButtonBackFocusImage;     // ":moduletest-button-back-focus"

private:
    Resource();
    ~Resource() = default;
    void image(AlternateImage& member, const char* name);
    void addSimulationFont();

    std::vector<const AlternateImage*> m_images;
};
