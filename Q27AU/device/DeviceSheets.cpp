/*
 * Connects each sheet flag of the screen to a factory that builds the matching sheet. A binding
 * gives the presenter a way to read the state, a way to reset it and a function that makes the
 * content when the sheet is due. Sheets never touch the presenter directly: they get a dismiss
 * callback, and some hand back a closing action of their own. A change signal from the screen
 * makes the presenter read the flags again.
 */
#include "Q27AU/device/DeviceSheets.h"

#include "Q27AU/device/ExportSheetView.h"
#include "Q27AU/device/PresetsSheet.h"
#include "Q27AU/device/Q27DeviceScreen.h"
#include "Q27AU/device/SheetPresenter.h"
#include "Q27AU/editor/views/SampleEditSheet.h"
#include "Q27AU/manual/views/FieldManualView.h"
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/patterns/views/PatternPresetsSheet.h"
#include "Q27AU/tape/GravelLibrary.h"
#include "Q27AU/tape/views/TapeSheet.h"

#include <QPointer>

namespace q27 {

using Content = SheetPresenter::Content;
using Dismiss = SheetPresenter::Dismiss;

PatternPresetsSheet::Environment patternPresetsEnvironment(Q27DeviceScreen& screen) {
    PatternPresetsSheet::Environment environment;
    environment.libraryRoot = GravelLibrary::root();
    environment.defaults = screen.defaults();
    environment.presets = screen.patternPresets();
    // The QPointer turns null when the screen is destroyed, so a late call from a sheet does
    // nothing.
    environment.restageIfPlaying = [screen = QPointer<Q27DeviceScreen>(&screen)] {
        if (screen && screen->isPatternPlaying()) screen->pushPatternToAudioUnit();
    };
    return environment;
}

void bindDeviceSheets(SheetPresenter& presenter, Q27DeviceScreen& screen) {
    Q27DeviceScreen* s = &screen;
    // These two wrap a pair of member functions as a plain getter and setter. They hold a raw
    // pointer, so the presenter must not call them once the screen is gone.
    const auto flag = [s](bool (Q27DeviceScreen::*get)() const) { return [s, get] { return (s->*get)(); }; };
    const auto setter = [s](void (Q27DeviceScreen::*set)(bool)) {
        return [s, set](bool on) { (s->*set)(on); };
    };

    // The pad's address serves as the key, with null for no selection. A plain flag could not tell
    // a change from one pad to another from no change at all.
    presenter.bindKeyed(
        [s]() -> const void* { return s->selectedPad(); }, [s] { s->setSelectedPad(nullptr); },
        [s](const Dismiss& dismiss) {
            // The presenter asks only while a pad is selected.
            SampleEditSheet* sheet = makeSampleEditSheet(s->model(), *s->selectedPad(), &s->audio(), dismiss);
            return Content(sheet, [sheet = QPointer(sheet)] {
                if (sheet) sheet->cancel();
            });
        },
        {SampleEditSheet::kMinimumSize});

    presenter.bind(flag(&Q27DeviceScreen::showExport), setter(&Q27DeviceScreen::setShowExport),
                   [s](const Dismiss& dismiss) { return Content(new ExportSheetView(s->model(), dismiss)); });

    presenter.bind(flag(&Q27DeviceScreen::showTape), setter(&Q27DeviceScreen::setShowTape),
                   [s](const Dismiss& dismiss) {
                       // The tape asks for export through the screen, which changes its own state,
                       // and the presenter learns of it as of any other change.
                       TapeSheet* sheet = makeTapeSheet(s->model(), s->audio(), s->defaults(), dismiss,
                                                        [s] { s->openExportFromTape(); });
                       // Esc and the window's close are the deck's close: the tape goes back to live.
                       return Content(sheet, [deck = QPointer(sheet)] {
                           if (deck) deck->deckState().close();
                       });
                   },
                   {QSize(), 0, TapeSheet::openHeight});

    presenter.bind(flag(&Q27DeviceScreen::showManual), setter(&Q27DeviceScreen::setShowManual),
                   [](const Dismiss& dismiss) {
                       auto* manual = new FieldManualView;
                       // The manual is both sender and context, so the connection ends with it.
                       QObject::connect(manual, &FieldManualView::closeRequested, manual, dismiss);
                       return Content(manual);
                   },
                   {QSize(), FieldManualView::windowHeightShare});

    presenter.bind(flag(&Q27DeviceScreen::showPatterns), setter(&Q27DeviceScreen::setShowPatterns),
                   [s](const Dismiss& dismiss) {
                       // The environment is built anew each time the sheet is made, so it takes
                       // what the screen holds at that moment.
                       return Content(makePatternPresetsSheet(s->model(),
                                                              patternPresetsEnvironment(*s), dismiss));
                   });

    presenter.bind(flag(&Q27DeviceScreen::showPresets), setter(&Q27DeviceScreen::setShowPresets),
                   [s](const Dismiss& dismiss) {
                       // The focus name is read when the sheet is made, not when it is bound.
                       return Content(new PresetsSheet(s->model(), s->presetsFocusName(), dismiss));
                   },
                   {QSize(), 0.5});

    QObject::connect(&screen.sheets(), &ScreenPart::changed, &presenter, &SheetPresenter::refresh);
}

} // namespace q27
