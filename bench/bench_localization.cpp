// The translator: switching the main window from English to German, and
// the start of the main window up to its first showing with MakeDefault,
// Peek over ten language files and LoadPreferredLanguage, beside the same
// start without a translator (the part the translator adds).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BenchPeers.h"
#include "RegistrySandbox.h"
#include "WhoisWindow.h"
#include "brmConfig.h"
#include "utFiles.h"
#include "utMessages.h"
#include "utTranslator.h"

namespace {

// The program's module state: settings, and the translator when asked for.
struct TModules {
  TRegistrySandbox box;
  TBRMConfigManager config;
  std::unique_ptr<TAppTranslator> translator;
  explicit TModules(bool withTranslator) {
    config.SetProductName("Corvina");
    GConfigManager = &config;
    if (!withTranslator) return;
    translator = std::make_unique<TAppTranslator>();
    ApplicationTranslator = translator.get();
    utMessagesInit();
  }
  ~TModules() {
    ApplicationTranslator = nullptr;
    translator.reset();
    GConfigManager = nullptr;
    utResetDialogCaptions();
  }
};

// Ten language files beside the program: the two shipped ones under ten
// names.
void TenLanguages(TTempFolder& program) {
  const char* names[] = {"German", "French",  "Dutch",   "Danish", "Italian",
                         "Polish", "Spanish", "Swedish", "Czech"};
  int i = 0;
  for (const char* name : names)
    program.Write(std::string("Languages/") + name + ".crv",
                  ReadFileBytes(std::string(CORVINA_LANGUAGES_DIR) +
                                (i++ % 2 ? "/French.crv" : "/German.crv")));
  // The tenth is English.crv, written by MakeDefault.
}

// The ten, and two large files no one chose: one of 100,000 sections and
// one of 100,000 messages.
void TenLanguagesAndTwoLargeFiles(TTempFolder& program) {
  TenLanguages(program);
  std::string sections = "[Main]\r\nLanguageName=Sections\r\n";
  std::string messages = "[Main]\r\nLanguageName=Messages\r\n[Messages]\r\n";
  for (int i = 0; i < 100000; ++i) {
    sections += "[Section" + std::to_string(i) + "]\r\nk=v\r\n";
    messages += "Message" + std::to_string(i) + "=text\r\n";
  }
  program.Write("Languages/Sections.crv", sections);
  program.Write("Languages/Messages.crv", messages);
}

void BM_SwitchEnglishToGerman(benchmark::State& state) {
  TModules modules(true);
  TWhoisWindow w(TenLanguages);
  w.form->show();
  for (auto _ : state) {
    modules.translator->LanguageMenuItemClick("German");
    // The window lays itself out and repaints in German.
    w.form->repaint();
    QCoreApplication::processEvents();
    state.PauseTiming();
    modules.translator->LanguageMenuItemClick("English");
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SwitchEnglishToGerman)->Unit(benchmark::kMillisecond);

// From creating the main window to its first showing, with or without the
// translator.
void StartToShown(benchmark::State& state, bool withTranslator,
                  void (*languages)(TTempFolder&) = TenLanguages) {
  for (auto _ : state) {
    state.PauseTiming();
    TModules modules(withTranslator);
    state.ResumeTiming();
    {
      TWhoisWindow w(languages);
      w.form->show();
      QCoreApplication::processEvents();
      state.PauseTiming();
    }
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
void BM_StartWithTranslator(benchmark::State& state) { StartToShown(state, true); }
void BM_StartWithoutTranslator(benchmark::State& state) { StartToShown(state, false); }
void BM_StartWithLargeLanguageFiles(benchmark::State& state) {
  StartToShown(state, true, TenLanguagesAndTwoLargeFiles);
}
BENCHMARK(BM_StartWithTranslator)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_StartWithLargeLanguageFiles)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartWithoutTranslator)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TRatioReporter r;
  benchmark::RunSpecifiedBenchmarks(&r);
  auto& t = r.times;
  std::printf("\n");
  if (t["BM_SwitchEnglishToGerman"] > 0)
    std::printf("switching the main window from English to German: %.1f ms (target <= 50 ms)\n",
                t["BM_SwitchEnglishToGerman"]);
  const double with = t["BM_StartWithTranslator/iterations:10"];
  const double without = t["BM_StartWithoutTranslator/iterations:10"];
  if (with > 0 && without > 0)
    std::printf(
        "start to shown main window with ten languages: %.1f ms (target <= 300 ms), "
        "of which the translator %.1f ms\n",
        with, with - without);
  const double large = t["BM_StartWithLargeLanguageFiles/iterations:5"];
  if (with > 0 && large > 0)
    std::printf(
        "start with a language file of 100,000 sections and one of 100,000 messages besides: "
        "%.1f ms, %.1f ms more than without them (target <= 500 ms)\n",
        large, large - with);
  benchmark::Shutdown();
  return 0;
}
