// The report of a large project, on an application folder that already holds it (import it with
// `quor import` first):
//
//   report_bench baseline <data-dir> <project-id>
//       decodes the project's photos scaled to the size the report draws them, with the same
//       library and the same number of threads as the report: what the report cannot beat
//   report_bench report <data-dir> <project-id> <out.pdf>
//       writes the report (all leaks ticked) with the command the window uses; time, peak memory
//       of the process, file size
//   report_bench window <data-dir> <project-id>
//       presses the project screen's "Generate PDF" in the real window (offscreen) and reports the
//       longest time the UI thread went without handling events
#include <cstdio>
#include <vector>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include "bench_support.h"
#include "commands/project_detail.h"
#include "commands/report_command.h"
#include "data/app_data.h"
#include "data/database.h"
#include "pdf/pdf_layout.h"
#include "scripted_dialogs.h"
#include "state/app_states.h"
#include "test_application.h"
#include "ui/frame/my_app.h"
#include "ui/frame/navigator.h"
#include "ui/frame/widget_dialogs.h"
#include "ui/pages/project/project_page.h"
#include "ui/pages/project_detail/project_detail_page.h"
#include "utils/fitted_image.h"

namespace {

struct Project {
    AppData data;
    AppStates states { data };
    std::shared_ptr<::Project> project;
    std::vector<std::shared_ptr<Leak>> leaks;

    Project(const QString& folder, const std::string& id)
        : data(folder)
    {
        states.loadAll();
        project = states.projectState.findProjectByID(id);
        if (project)
            leaks = states.leakState.leaksOfProject(id);
    }
};

int runBaseline(const QString& folder, const std::string& id)
{
    Project p(folder, id);
    if (!p.project)
        return 1;
    const QString media = folder + "/quor/storage/" + QString::fromStdString(id) + "/";
    QStringList photos;
    for (const auto& leak : p.leaks) {
        for (const std::string* url : { &leak->image1_url, &leak->image2_url }) {
            if (!url->empty())
                photos << media + QString::fromStdString(*url);
        }
    }
    // The box a photo of a leak section is drawn in, at the report's 200 dpi: 12 of 32 parts of the
    // section's width (the text area less 2 x 10 pt of padding), at most 8 cm high.
    const double width = (595.28 - 2 * 2 * pdf::kCm - 20) * 12 / 32;
    const double height = 8 * pdf::kCm;
    const QSize box(qRound(width / 72 * 200), qRound(height / 72 * 200));
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    QElapsedTimer clock;
    clock.start();
    QtConcurrent::blockingMap(&pool, photos, [box](const QString& path) { (void)FittedImage::read(path, box); });
    std::printf("baseline: %lld photos decoded into %dx%d px on 2 threads in %.2f s\n",
        static_cast<long long>(photos.size()), box.width(), box.height(), clock.elapsed() / 1000.0);
    return 0;
}

int runReport(const QString& folder, const std::string& id, const QString& out)
{
    Project p(folder, id);
    if (!p.project)
        return 1;
    ReportRequest request;
    request.project = p.project;
    request.leaks = p.leaks;
    request.selected = p.leaks;
    request.summary = summarize(p.project, p.leaks);
    request.customer = std::make_shared<Customer>();
    request.customer->name = "Acme";
    request.customer->address1 = "Dock 4";
    request.company = std::make_shared<ServiceCompany>();
    request.company->name = "Air Audit";
    request.company->address1 = "Hafenstraße 1";
    request.outputPath = out;
    ScriptedDialogs dialogs;
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome
        = generateReport(p.data.storage(), dialogs, lookupAppLocalizations(AppLocale { "en", "US" }), request);
    const double seconds = clock.elapsed() / 1000.0;
    const qint64 bytes = QFileInfo(out).size();
    std::printf("report: %zu leaks in %.2f s (%s), peak RSS %ld MB, %.1f MB, %.0f KB a photo\n", p.leaks.size(),
        seconds, outcome == Outcome::Done ? "done" : qPrintable(dialogs.messages().join("; ")), peakRssMb(),
        bytes / 1e6, bytes / 1024.0 / std::max<std::size_t>(1, 2 * p.leaks.size()));
    return outcome == Outcome::Done ? 0 : 1;
}

// A project of `count` leaks made from another one's, whose photos it shares through a link to its
// media folder: a large report without gigabytes of new photos.
int runClone(const QString& folder, const std::string& from, const std::string& to, int count)
{
    Project p(folder, from);
    if (!p.project || p.leaks.empty())
        return 1;
    auto project = std::make_shared<::Project>(*p.project);
    project->id = to;
    project->name += " (" + std::to_string(count) + ")";
    ScopedTransaction batch(p.data.db().database());
    p.states.projectState.createProject(project);
    for (int i = 0; i < count; ++i) {
        auto leak = std::make_shared<Leak>(*p.leaks[std::size_t(i) % p.leaks.size()]);
        leak->id = std::to_string(i + 1) + "_" + to;
        leak->project_id = to;
        p.states.leakState.createLeakNoNotify(leak);
    }
    batch.commit();
    const QString storage = folder + "/quor/storage/";
    QFile::link(storage + QString::fromStdString(from), storage + QString::fromStdString(to));
    std::printf("cloned %s into %s with %d leaks\n", from.c_str(), to.c_str(), count);
    return 0;
}

int runWindow(const QString& folder, const std::string& id)
{
    Window w(folder);
    ProjectDetailPage* page = w.open(id);
    QTest::qWait(300);
    // The checks need a customer and a company with a name and an address.
    auto customer = std::make_shared<Customer>(*page->data().customer);
    customer->name = "Acme";
    customer->address1 = "Dock 4";
    w.states.customerState.updateCustomer(customer);
    auto company = std::make_shared<ServiceCompany>(*page->data().serviceCompany);
    company->name = "Air Audit";
    company->address1 = "Hafenstraße 1";
    w.states.serviceCompanyState.updateServiceCompany(company);

    StallMeter meter;
    QElapsedTimer clock;
    clock.start();
    meter.start();
    page->generateReport();
    const qint64 worst = meter.stop();
    std::printf("window: report of %zu leaks in %.2f s, longest stall %lld ms\n", page->data().leaks.size(),
        clock.elapsed() / 1000.0, static_cast<long long>(worst));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == "baseline")
        return runBaseline(args[1], args[2].toStdString());
    if (args.size() == 4 && args[0] == "report")
        return runReport(args[1], args[2].toStdString(), args[3]);
    if (args.size() == 3 && args[0] == "window")
        return runWindow(args[1], args[2].toStdString());
    if (args.size() == 5 && args[0] == "clone")
        return runClone(args[1], args[2].toStdString(), args[3].toStdString(), args[4].toInt());
    std::fprintf(stderr, "usage: report_bench baseline|window <data-dir> <id> | report <data-dir> <id> <out.pdf>\n");
    return 2;
}
