// Loses an image on purpose: its holder is freed without the image's destructor, so the pixels,
// allocated inside Qt Gui, are never given back. LeakSanitizer must report them through the
// project's suppressions (tests/lsan.supp names library functions, never a whole library).
#include <QGuiApplication>
#include <QImage>

#include <new>

namespace {

[[gnu::noinline]] void loseImage()
{
    void* holder = ::operator new(sizeof(QImage));
    auto* image = new (holder) QImage(256, 256, QImage::Format_ARGB32);
    image->fill(Qt::red);
    ::operator delete(holder);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    loseImage();
    return 0;
}
