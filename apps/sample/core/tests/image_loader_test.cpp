/*
 * Tests the two image loaders against real pictures written into a fresh folder per test:
 * ImageFileLoader works from a chosen list of files, ImageDirectoryLoader from a folder it walks.
 * Pictures are encoded with OpenCV, so the loaders decode real files rather than names alone.
 * Choices made through Choose are answered by the fixture's prompt, whose files and directory each
 * test sets before calling. Across the tests, a missing, refused or out-of-range picture gives a
 * null frame, and an empty choice or folder makes Open fail.
 */
#include "sample_fixtures.h"

#include <opencv2/imgcodecs.hpp>

#include "ImageLoader.h"
#include "TxImages.hpp"

namespace {

using namespace sampletest;

// Each test starts from an empty "pictures" folder under the fixture's home.
class ImageLoaderTest : public SampleTest {
protected:
    void SetUp() override
    {
        SampleTest::SetUp();
        folder = home / "pictures";
        fs::create_directories(folder);
    }
    // A small real picture in the format its name asks for.
    void Picture(const fs::path& path)
    {
        // Creating the parent first lets callers name nested paths such as sub/c.PNG directly.
        fs::create_directories(path.parent_path());
        // 8 rows by 12 columns: the loaded width is 12 and the pixel count is 96, the number the
        // limit test is built on.
        const cv::Mat pixels(8, 12, CV_8UC3, cv::Scalar(10, 200, 30));
        std::vector<uchar> bytes;
        // imencode chooses its codec from the extension, so "A.JPG" is encoded as ".jpg"; the file
        // on disk keeps its upper case, and the loader's own case handling is what gets tested.
        std::string extension = path.extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        ASSERT_TRUE(cv::imencode(extension, pixels, bytes)) << path;
        WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    // Plain strings let EXPECT_EQ compare whole lists and print readable differences.
    static std::vector<std::string> Names(const wxArrayString& files)
    {
        std::vector<std::string> names;
        for (const wxString& file : files)
            names.push_back(file.ToStdString());
        return names;
    }
    fs::path folder;
};

// No fixture is needed: both strings are static. The folder patterns match the "All supported"
// list exactly.
TEST(ImageFileLoaderFilter, ListsTheRegistrysFourFormats)
{
    EXPECT_EQ(ImageFileLoader::GetFilterString(),
              "All supported Files|*.bmp;*.dib;*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jfif;*.png|"
              "BMP Files (*.bmp;*.dib)|*.bmp;*.dib|TIFF Files (*.tif;*.tiff)|*.tif;*.tiff|"
              "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|PNG Files (*.png)|*.png|"
              "All files (*.*)|*.*");
    EXPECT_EQ(ImageDirectoryLoader::GetFilePatterns(), "*.bmp;*.dib;*.tif;*.tiff;*.jpg;*.jpeg;*.jpe;*.jfif;*.png");
}

TEST_F(ImageLoaderTest, FolderTreeGivesSortedFullPathsOnceEachWhateverTheCase)
{
    Picture(folder / "A.JPG");
    Picture(folder / "b.jpeg");
    Picture(folder / "sub" / "c.PNG");
    WriteBytes(folder / "notes.txt", {'x'});
    // A file named "jpg" with no dot must not match the *.jpg pattern.
    WriteBytes(folder / "sub" / "jpg", {'x'});  // no ending: no match
    ImageDirectoryLoader loader(folder.string());
    ASSERT_TRUE(loader.Open());
    // Three pictures out of five files, upper- and lower-case endings alike, the nested one
    // included, each listed once as a full path.
    EXPECT_EQ(Names(loader.files), (std::vector<std::string>{(folder / "A.JPG").string(), (folder / "b.jpeg").string(),
                                                             (folder / "sub" / "c.PNG").string()}));
    ASSERT_EQ(loader.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        tx::ImagePtr frame(loader.LoadFrame(i));
        ASSERT_NE(frame, nullptr) << i;
        uint32_t width = 0;
        EXPECT_EQ(TxImageGetWidth(frame.get(), &width), TX_OK);
        EXPECT_EQ(width, 12u);
        EXPECT_EQ(loader.GetName(i), loader.files[static_cast<size_t>(i)]);
    }
    // Indexes past either end give a null frame and an empty name rather than failing.
    EXPECT_EQ(loader.LoadFrame(3), nullptr);
    EXPECT_EQ(loader.LoadFrame(-1), nullptr);
    EXPECT_EQ(loader.GetName(3), "");
}

// A picture refused for its size says why on the standard error, in one
// line that names the file, its size against the limit and the variable that
// lifts it; a picture within the limit loads, and one that is no picture
// fails, without a word there.
TEST_F(ImageLoaderTest, APictureOverThePixelLimitSaysWhyOnTheStandardError)
{
    Picture(folder / "twelve by eight.png");  // 96 pixels
    WriteBytes(folder / "broken.png", {0x89, 'P', 'N', 'G', '\r', '\n'});
    const std::string picture = (folder / "twelve by eight.png").string();
    // 95 is one below the picture's 96 pixels and 96 equals it, so the limit allows exactly its
    // own value; the six-byte PNG header fails to decode and prints nothing.
    const struct {
        const char* limit;
        std::string file;
        bool loads;
        std::string line;
    } cases[] = {
        {"95", picture, false,
         "Picture \"" + picture + "\" not loaded: 12 x 8 pixels, more than the 95 that TX_MAX_IMAGE_PIXELS allows "
         "(set it higher to load the picture)\n"},
        {"96", picture, true, ""},
        {"95", (folder / "broken.png").string(), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " at " + c.limit);
        const ScopedVariable limit("TX_MAX_IMAGE_PIXELS", c.limit);
        wxArrayString files;
        files.Add(c.file);
        ImageFileLoader chosen(files);
        ImageDirectoryLoader folderOfIt;
        // Filling files directly skips Open, so both loaders' LoadFrame paths meet the same
        // picture and limit.
        folderOfIt.files = files;  // as an opened folder that holds the file
        for (ImageLoader* loader : {static_cast<ImageLoader*>(&chosen), static_cast<ImageLoader*>(&folderOfIt)}) {
            // Capturing around the single load means the expected line is all that this load
            // writes.
            testing::internal::CaptureStderr();
            const tx::ImagePtr frame(loader->LoadFrame(0));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
            EXPECT_EQ(frame != nullptr, c.loads);
        }
    }
}

TEST_F(ImageLoaderTest, FolderWithoutSupportedPicturesDoesNotOpen)
{
    // GIF is not one of the four supported formats, so this folder has nothing to list.
    WriteBytes(folder / "one.gif", {'G', 'I', 'F'});
    WriteBytes(folder / "two.GIF", {'G', 'I', 'F'});
    ImageDirectoryLoader loader(folder.string());
    EXPECT_FALSE(loader.Open());
    EXPECT_EQ(loader.GetCount(), 0);
    ImageDirectoryLoader missing((folder / "missing").string());
    EXPECT_FALSE(missing.Open());
}

TEST_F(ImageLoaderTest, FolderLinksAreNotFollowedSoALoopEnds)
{
    Picture(folder / "sub" / "a.png");
    // One link points from sub back to the top folder, another to sub itself; a single listed file
    // shows that the walk followed neither link.
    fs::create_directory_symlink(folder, folder / "sub" / "loop");
    fs::create_directory_symlink(folder / "sub", folder / "again");
    ImageDirectoryLoader loader(folder.string());
    ASSERT_TRUE(loader.Open());
    EXPECT_EQ(Names(loader.files), std::vector<std::string>{(folder / "sub" / "a.png").string()});
}

TEST_F(ImageLoaderTest, ChosenFilesAreTheFramesAndTheirNames)
{
    Picture(folder / "one.png");
    Picture(folder / "two.bmp");
    ImageFileLoader loader;
    // The prompt starts with no files, which Choose reports as a cancel.
    EXPECT_FALSE(loader.Choose(nullptr));  // cancelled
    prompt.files.push_back((folder / "one.png").string());
    prompt.files.push_back((folder / "two.bmp").string());
    ASSERT_TRUE(loader.Choose(nullptr));
    EXPECT_EQ(prompt.lastFileChoice.message, "Choose image(s) for learning/recognition");
    EXPECT_EQ(prompt.lastFileChoice.style, 177);
    EXPECT_EQ(prompt.lastFileChoice.wildcard, ImageFileLoader::GetFilterString());
    ASSERT_TRUE(loader.Open());
    ASSERT_EQ(loader.GetCount(), 2);
    EXPECT_EQ(loader.GetName(1), (folder / "two.bmp").string());
    tx::ImagePtr frame(loader.LoadFrame(1));
    EXPECT_NE(frame, nullptr);

    fs::remove(folder / "two.bmp");
    // The file was listed when chosen; loading it now that it is gone gives null.
    EXPECT_EQ(loader.LoadFrame(1), nullptr);  // gone since it was chosen
    EXPECT_FALSE(ImageFileLoader().Open());
}

TEST_F(ImageLoaderTest, FolderChoiceGoesThroughThePrompt)
{
    ImageDirectoryLoader loader;
    // With no directory in the prompt, Choose fails; once one is set, Choose keeps it as the
    // loader's directory.
    EXPECT_FALSE(loader.Choose(nullptr));
    prompt.directory = folder.string();
    ASSERT_TRUE(loader.Choose(nullptr));
    EXPECT_EQ(loader.directory, folder.string());
}

}  // namespace
