// Writes a synthetic application folder: <documents>/quor/quor.db with P projects and L leaks
// spread evenly over them, with the texts a detector really writes (tags, locations, groups, short
// notes, media urls) and the project's units on every leak. No media files.
//
//   generate_db <documents-folder> [--projects P] [--leaks L]

#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QStringList>

#include "data/app_data.h"
#include "data/table.h"
#include "models/customer.h"
#include "models/leak.h"
#include "models/project.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: generate_db <documents-folder> [--projects P] [--leaks L]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString folder = args.takeFirst();
    int projects = 200;
    int leaks = 100000;
    // Options are taken as name and value pairs; a single argument left over ends the loop and is
    // rejected below.
    while (args.size() >= 2) {
        const QString option = args.takeFirst();
        const int value = args.takeFirst().toInt();
        if (option == "--projects")
            projects = value;
        else if (option == "--leaks")
            leaks = value;
        else
            return usage();
    }
    // At least one project is needed because the leak loop divides by their number; zero leaks is
    // allowed.
    if (!args.isEmpty() || projects < 1 || leaks < 0)
        return usage();

    AppData data(folder);
    Database& db = data.db().database();
    Table<Project> projectTable(data.db());
    Table<Leak> leakTable(data.db());
    Table<Customer> customerTable(data.db());
    // The fixed seed makes runs repeatable. Each leak draws its grade and then its loss, so
    // another draw in between would change the values of all that follow.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> grade(0, 5);
    std::uniform_real_distribution<double> loss(0.5, 80.0);
    // Three of the six entries are empty, so about half the leaks carry no note. The leak loop
    // indexes with i % 6, which must match the number of entries.
    const char* notes[] = { "", "", "Coupling on the drop line", "Hose cracked near the fitting",
        "Valve stem, behind the machine guard", "" };

    // One transaction spans all the inserts; otherwise SQLite would commit each row on its own,
    // which is far slower.
    ScopedTransaction batch(db);
    for (int p = 0; p < projects; ++p) {
        char id[32];
        // Numbered from 1 and padded to five digits, so p = 0 gives P00001. The leak loop builds
        // the same text again to refer to its project, so both formats must stay equal.
        std::snprintf(id, sizeof id, "P%05d", p + 1);
        Project project;
        project.id = id;
        project.create_at = std::to_string(1652345678 + p * 86400);
        project.update_at = std::to_string(1652345678 + p * 86400 + 7200);
        project.name = "Plant survey " + std::to_string(p + 1) + " – Hall and compressor room";
        project.note = "Yearly survey";
        project.distance_unit = "cm";
        project.currency_unit = "EUR";
        project.flow_unit = "l/min";
        project.pressure_unit = "bar";
        project.volume_unit = "1000m3";
        project.cost_per_unit = 25;
        project.operating_hour_per_year = 8760;
        projectTable.create(project);
        // Every second project, starting with the first, gets a customer, stored under the
        // project's own id.
        if (p % 2 == 0) {
            Customer customer;
            customer.id = id;
            customer.create_at = customer.update_at = "2022-05-12 10:00:00.000";
            customer.name = "Customer " + std::to_string(p + 1);
            customer.address1 = "Industriestraße " + std::to_string(p + 1);
            customerTable.create(customer);
        }
    }
    for (int i = 0; i < leaks; ++i) {
        // Leaks go round the projects in turn, so their counts differ by at most one. With 200
        // projects, i = 201 gives p = 1 and local number 2, hence the id 2_P00002; the project
        // part keeps ids unique where local numbers repeat.
        const int p = i % projects;
        char projectId[32];
        std::snprintf(projectId, sizeof projectId, "P%05d", p + 1);
        const std::string local = std::to_string(i / projects + 1);
        Leak leak;
        leak.id = local + "_" + projectId;
        leak.project_id = projectId;
        leak.create_at = std::to_string(1652345678 + i);
        leak.update_at = leak.create_at;
        leak.tag = "T-" + local;
        leak.location = "Hall " + std::to_string(i % 45 + 1);
        leak.grp = "Line " + std::string(1, char('A' + i % 12));
        leak.note = notes[i % 6];
        leak.distance = 150 + i % 300;
        leak.pressure = 6.5;
        leak.sound_level = 30 + (i % 400) / 10.0;
        leak.leakage_grade = grade(random);
        leak.calculate_loss = loss(random);
        // Litres a minute times 60 and 8760 hours gives litres a year, and 1000000 litres are one
        // 1000m3 unit at a price of 25. A loss of 10 l/min is 5.256 units, or 131.4 EUR. The
        // factors must agree with the units, price and hours set below.
        leak.calculate_costs = leak.calculate_loss * 60 * 8760 * 25 / 1000000;
        leak.image1_url = "images/" + local + "_1.jpg";
        leak.image2_url = "images/" + local + "_2.jpg";
        leak.voice1_url = "voices/" + local + "_1.m4a";
        leak.voice2_url = "voices/" + local + "_2.m4a";
        leak.distance_unit = "cm";
        leak.currency_unit = "EUR";
        leak.flow_unit = "l/min";
        leak.pressure_unit = "bar";
        leak.volume_unit = "1000m3";
        leak.cost_per_unit = 25.0;
        leak.operating_hour_per_year = 8760;
        leakTable.create(leak);
    }
    batch.commit();
    std::printf("%s: %d projects, %d leaks\n", data.db().path().c_str(), projects, leaks);
    return 0;
}
