// Test support: builds real archive files (16-byte header, 272-byte entries) and a
// private game folder for each test.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace tess::testing {

struct ArchiveMember {
    std::string name;  // e.g. "config\\vdu.cfg"; longer than 256 bytes is cut without NUL
    std::string data;
};

class ArchiveWriter {
public:
    ArchiveWriter& Add(std::string name, std::string data) {
        members_.push_back({std::move(name), std::move(data)});
        return *this;
    }

    // The archive's bytes: header, directory, then the members' data in order.
    // `bytesAfter` are appended after each member, so a reader that runs past a member's
    // size reads them.
    std::string Bytes(std::string_view bytesAfter = {}) const {
        std::string out(16 + 272 * members_.size(), '\0');
        Put32(out, 0, static_cast<uint32_t>(members_.size()));
        uint32_t offset = static_cast<uint32_t>(out.size());
        for (size_t i = 0; i < members_.size(); ++i) {
            size_t e = 16 + 272 * i;
            Put32(out, e + 4, static_cast<uint32_t>(members_[i].data.size()));
            Put32(out, e + 8, offset);
            std::memcpy(&out[e + 16], members_[i].name.data(), std::min<size_t>(256, members_[i].name.size()));
            offset += static_cast<uint32_t>(members_[i].data.size() + bytesAfter.size());
        }
        for (const ArchiveMember& m : members_) {
            out += m.data;
            out += bytesAfter;
        }
        return out;
    }

    void Write(const std::filesystem::path& file, std::string_view bytesAfter = {}) const {
        WriteFileBytes(file, Bytes(bytesAfter));
    }

    static void Put32(std::string& bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    }

    static void WriteFileBytes(const std::filesystem::path& file, std::string_view bytes) {
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::vector<ArchiveMember> members_;
};

// A fresh folder of its own for one test (pid and test name), made the working folder
// while it lives; the previous working folder comes back afterwards.
class TempGameFolder {
public:
    explicit TempGameFolder(std::string_view testName) : previous_(std::filesystem::current_path()) {
        std::string safe(testName);
        for (char& c : safe)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        path_ = std::filesystem::temp_directory_path() / ("tess_" + safe + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
        std::filesystem::current_path(path_);
    }
    ~TempGameFolder() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempGameFolder(const TempGameFolder&) = delete;
    TempGameFolder& operator=(const TempGameFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes a loose file; backslashes in `name` become folders.
    void WriteFile(std::string_view name, std::string_view bytes) const {
        std::string relative(name);
        for (char& c : relative)
            if (c == '\\') c = '/';
        ArchiveWriter::WriteFileBytes(path_ / relative, bytes);
    }

    std::string ReadFile(std::string_view name) const {
        std::ifstream in(path_ / std::string(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    bool Exists(std::string_view name) const { return std::filesystem::exists(path_ / std::string(name)); }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace tess::testing
