// A picture file on its way to a stored photo: decoded, turned as its EXIF orientation says, fitted to the editor,
// cropped and stored.
#include "FuzzSupport.h"

#include "LibError.h"
#include "LibPhoto.h"

namespace {

// Pictures that are large take seconds each under the sanitizers without reaching other code: the fuzzer keeps to
// small ones, the benchmarks and tests look after large ones.
bool IsLarge(const QSize& size)
{
    return qint64(size.width()) * size.height() > 2'000'000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzApplication();
    const QByteArray bytes = Bytes(data, size);
    const QString path = WriteFuzzFile(QStringLiteral("picture"), bytes);
    try {
        TPhotoSource source = TPhotoSource::FromFile(path);
        // A header may give another size than the picture decodes to.
        const QImage small = DecodePicture(bytes, QStringLiteral("picture"), QSize(64, 64));
        FUZZ_CHECK(!small.isNull());
        if (IsLarge(source.Size()) || IsLarge(small.size()))
            return 0;
        source.Turn(90);
        const QSize box(320, 240);
        const QImage fitted = FittedPicture(source, box);
        FUZZ_CHECK(fitted.width() <= box.width() && fitted.height() <= box.height());

        const QImage picture = source.Picture(PhotoBox);
        const QRect crop(picture.width() / 4, picture.height() / 4, std::max(1, picture.width() / 2),
                         std::max(1, picture.height() / 2));
        const QString photo = FuzzFolder().filePath(QStringLiteral("photo.jpg"));
        StorePhoto(picture.copy(crop), photo, QStringLiteral("jpg"));
        const QImage stored(photo);
        FUZZ_CHECK(!stored.isNull() && stored.width() <= PhotoBox.width() && stored.height() <= PhotoBox.height());
    } catch (const ETollanbyError&) {
    }
    return 0;
}
