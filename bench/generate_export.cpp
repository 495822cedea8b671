// Writes a synthetic detector export folder: project_leaks.json with N leaks, two JPEG photos and
// two WAV memos per leak. Every file differs from every other (a comment in each JPEG, a tone of
// its own in each WAV), so nothing below the import can take a short cut on equal content.
//
//   generate_export <folder> [--leaks N] [--photo-kb K] [--memo-seconds S] [--project-id ID] [--sparse]
//
// --locations N, --groups N: how many distinct locations and groups the leaks are spread over.
// --grades N: leak grades 0 to N-1 (default: grades 1 to 3).
// --photo-size WxH: photos of exactly that size (as a phone camera's 4000x3000), whatever --photo-kb.
// --sparse: as a detector writes when not every leak got all its media: every leak has its first
// photo, two in three a second photo and a first memo, one in three a second memo.

#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>

#include "models/project_leak_response.h"

namespace {

// A photo-like picture (smooth shading with sensor noise) whose JPEG is close to `targetBytes`.
QByteArray makeJpeg(qint64 targetBytes, QSize fixedSize = QSize())
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-24, 24);
    const auto encode = [&](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int base = 96 + (x * 80 / width) + (y * 60 / height);
                line[x] = qRgb(qBound(0, base + noise(random), 255), qBound(0, base + 20 + noise(random), 255),
                    qBound(0, base - 30 + noise(random), 255));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    };
    if (fixedSize.isValid())
        return encode(fixedSize.width(), fixedSize.height());
    int width = 640;
    int height = 480;
    QByteArray jpeg = encode(width, height);
    for (int round = 0; round < 4 && jpeg.size() > 0; ++round) {
        const double scale = std::sqrt(static_cast<double>(targetBytes) / static_cast<double>(jpeg.size()));
        width = std::max(16, static_cast<int>(width * scale));
        height = std::max(16, static_cast<int>(height * scale));
        jpeg = encode(width, height);
    }
    return jpeg;
}

// The JPEG with a comment segment right after its start marker: still a valid JPEG.
QByteArray withComment(const QByteArray& jpeg, const QByteArray& text)
{
    const int length = static_cast<int>(text.size()) + 2;
    QByteArray segment;
    segment.append('\xFF')
        .append('\xFE')
        .append(static_cast<char>(length >> 8))
        .append(static_cast<char>(length & 0xFF));
    segment.append(text);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

void putLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 16 kHz 16-bit mono PCM WAV file with a tone of `frequency` Hz.
QByteArray makeWav(double seconds, double frequency)
{
    constexpr quint32 rate = 16000;
    const auto samples = static_cast<quint32>(seconds * rate);
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(samples) * 2);
    out.append("RIFF");
    putLe(out, 36 + samples * 2, 4);
    out.append("WAVEfmt ");
    putLe(out, 16, 4);
    putLe(out, 1, 2); // PCM
    putLe(out, 1, 2); // mono
    putLe(out, rate, 4);
    putLe(out, rate * 2, 4);
    putLe(out, 2, 2);
    putLe(out, 16, 2);
    out.append("data");
    putLe(out, samples * 2, 4);
    for (quint32 i = 0; i < samples; ++i) {
        const double v = 0.3 * std::sin(2 * std::numbers::pi * frequency * i / rate);
        putLe(out, static_cast<quint16>(static_cast<qint16>(v * 32767)), 2);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

int usage()
{
    std::fprintf(stderr,
        "usage: generate_export <folder> [--leaks N] [--photo-kb K] [--memo-seconds S] [--project-id ID] "
        "[--sparse] [--photo-size WxH] [--locations N] [--groups N] [--grades N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int leaks = 2000;
    int photoKb = 300;
    double memoSeconds = 3;
    QString projectId = "BENCH";
    QString folder;
    bool sparse = false;
    int locations = 7;
    int groups = 5;
    int grades = 0; // 0: grades 1 to 3
    QSize photoSize;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == "--sparse") {
            sparse = true;
            continue;
        }
        if (arg.startsWith("--") && args.isEmpty())
            return usage();
        bool ok = true;
        if (arg == "--leaks")
            leaks = args.takeFirst().toInt(&ok);
        else if (arg == "--photo-kb")
            photoKb = args.takeFirst().toInt(&ok);
        else if (arg == "--memo-seconds")
            memoSeconds = args.takeFirst().toDouble(&ok);
        else if (arg == "--project-id")
            projectId = args.takeFirst();
        else if (arg == "--locations")
            locations = std::max(1, args.takeFirst().toInt(&ok));
        else if (arg == "--groups")
            groups = std::max(1, args.takeFirst().toInt(&ok));
        else if (arg == "--grades")
            grades = std::max(1, args.takeFirst().toInt(&ok));
        else if (arg == "--photo-size") {
            const QStringList wh = args.takeFirst().split('x');
            photoSize = wh.size() == 2 ? QSize(wh[0].toInt(), wh[1].toInt()) : QSize();
            ok = photoSize.isValid() && !photoSize.isEmpty();
        } else if (!arg.startsWith("--") && folder.isEmpty())
            folder = arg;
        else
            return usage();
        if (!ok || leaks < 0 || photoKb <= 0 || memoSeconds <= 0)
            return usage();
    }
    if (folder.isEmpty())
        return usage();
    if (!QDir().mkpath(folder + "/images") || !QDir().mkpath(folder + "/voices")) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
        return 1;
    }

    ProjectLeakResponse response;
    Project& project = response.project;
    project.id = projectId.toStdString();
    project.create_at = "1700000000";
    project.update_at = "1700086400";
    project.name = "Benchmark plant";
    project.distance_unit = "cm";
    project.currency_unit = "EUR";
    project.flow_unit = "l/min";
    project.pressure_unit = "bar";
    project.volume_unit = "1000m3";
    project.cost_per_unit = 25;
    project.operating_hour_per_year = 8760;

    const QByteArray jpeg = makeJpeg(static_cast<qint64>(photoKb) * 1024, photoSize);
    for (int i = 0; i < leaks; ++i) {
        Leak leak;
        leak.id = std::to_string(i + 1);
        leak.project_id = project.id;
        leak.create_at = std::to_string(1700000000 + i * 60);
        leak.update_at = leak.create_at;
        leak.tag = "T" + std::to_string(i + 1);
        leak.location = "Hall " + std::to_string(i % locations + 1);
        leak.grp = "Line " + std::to_string(i % groups + 1);
        leak.distance = 100 + i % 400;
        leak.pressure = 6.5;
        leak.sound_level = 20 + i % 50;
        leak.leakage_grade = grades > 0 ? i % grades : i % 3 + 1;
        leak.calculate_loss = 1 + (i % 90) / 10.0;
        leak.calculate_costs = leak.calculate_loss * 13.14;
        for (int n = 1; n <= 2; ++n) {
            const std::string stem = leak.id + "_" + std::to_string(n);
            const bool withImage = !sparse || n == 1 || i % 3 != 2;
            const bool withVoice = !sparse || (n == 1 ? i % 3 != 2 : i % 3 == 0);
            const std::string image = withImage ? "images/" + stem + ".jpg" : "";
            const std::string voice = withVoice ? "voices/" + stem + ".wav" : "";
            (n == 1 ? leak.image1_url : leak.image2_url) = image;
            (n == 1 ? leak.voice1_url : leak.voice2_url) = voice;
            const QString base = folder + "/";
            if ((withImage
                    && !writeFile(base + QString::fromStdString(image),
                        withComment(jpeg, QByteArray::fromStdString("leak " + stem))))
                || (withVoice
                    && !writeFile(
                        base + QString::fromStdString(voice), makeWav(memoSeconds, 300 + (2 * i + n) % 900)))) {
                std::fprintf(stderr, "cannot write the media of leak %d\n", i + 1);
                return 1;
            }
        }
        response.leaks.push_back(std::move(leak));
    }
    if (!writeFile(folder + "/project_leaks.json", QByteArray::fromStdString(response.toJson().dump(2)))) {
        std::fprintf(stderr, "cannot write project_leaks.json\n");
        return 1;
    }
    std::printf("%d leaks, photos of about %lld bytes, memos of %lld bytes in %s\n", leaks,
        static_cast<long long>(jpeg.size()), static_cast<long long>(makeWav(memoSeconds, 300).size()),
        qPrintable(folder));
    return 0;
}
