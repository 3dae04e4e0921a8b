#include "emu/tarvo_device.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <numeric>
#include <span>

#include "emu/tarvo_descriptors.h"
#include "image/firmware_images.h"
#include "image/version_marks.h"
#include "wire/flash_protocol.h"

namespace korvane::emu {

// The device's own reading of the protocol (its sectors, offsets, checks and
// answers) is written here separately from the tool's in flash/ on purpose:
// it is the tests' independent oracle, and a shared table would let one
// mistake pass on both sides. Only the protocol's names in
// flash/flash_protocol.h are shared. Keep the two apart.
namespace {

constexpr FlashSector kSectors[FLASH_SECTOR_COUNT] = {
    {0xC000, 0x10000}, {0x8000, 0xC000}, {0x6000, 0x8000}, {0x4000, 0x6000}, {0x3000, 0x4000}};

constexpr FlashSector kEndOfImageBlock = {END_OF_IMAGE_ADDRESS, END_OF_IMAGE_ADDRESS + FLASH_BLOCK_SIZE};
constexpr int kBootloaderSector = 4;

// Request byte offsets.
constexpr size_t kCommandByte = 1;
constexpr size_t kArgumentByte = 2;
constexpr size_t kEraseRepeatByte = 3;
constexpr size_t kEraseCheckByte = 4;
constexpr size_t kAddressLowByte = 3;
constexpr size_t kAddressHighByte = 4;
constexpr size_t kAreaByte = 5;
constexpr size_t kHeaderCheckByte = FLASH_BLOCK_HEADER_LENGTH + FLASH_BLOCK_SIZE;
constexpr size_t kDataCheckByte = kHeaderCheckByte + 1;

uint8_t ByteAt(std::span<const uint8_t> request, size_t offset) {
    return offset < request.size() ? request[offset] : 0;
}

uint8_t Sum(std::span<const uint8_t> bytes) {
    return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// The 74 bytes of a block request, zero where the request was shorter.
std::array<uint8_t, FLASH_BLOCK_REQUEST_LENGTH> BlockOf(std::span<const uint8_t> request) {
    std::array<uint8_t, FLASH_BLOCK_REQUEST_LENGTH> block{};
    std::copy_n(request.begin(), std::min(request.size(), block.size()), block.begin());
    return block;
}

bool ChecksHold(const std::array<uint8_t, FLASH_BLOCK_REQUEST_LENGTH>& block) {
    const std::span<const uint8_t> bytes(block);
    return static_cast<uint8_t>(Sum(bytes.first(FLASH_BLOCK_HEADER_LENGTH)) + block[kHeaderCheckByte]) ==
               FLASH_CHECK_BASE &&
           static_cast<uint8_t>(Sum(bytes.subspan(FLASH_BLOCK_HEADER_LENGTH, FLASH_BLOCK_SIZE)) +
                                block[kDataCheckByte]) == 0;
}

uint32_t AddressOf(const std::array<uint8_t, FLASH_BLOCK_REQUEST_LENGTH>& block) {
    return block[kAddressLowByte] | static_cast<uint32_t>(block[kAddressHighByte]) << 8;
}

bool Within(uint32_t address, const FlashSector& range) {
    return address >= range.first && address + FLASH_BLOCK_SIZE <= range.end;
}

// Where each area may be programmed.
bool MayProgram(uint8_t area, uint32_t address) {
    if (area == FLASH_AREA_BOOTLOADER)
        return Within(address, kSectors[kBootloaderSector]) || Within(address, kEndOfImageBlock);
    if (area == FLASH_AREA_FIRMWARE) return Within(address, {kSectors[3].first, kFlashSize});
    return false;
}

}  // namespace

std::optional<FlashSector> SectorRange(int sector) {
    if (sector < 0 || sector >= FLASH_SECTOR_COUNT) return std::nullopt;
    return kSectors[sector];
}

std::vector<uint8_t> FactoryFlash(uint16_t firmwareVersion, char bootloaderVersion) {
    std::vector<uint8_t> flash(kFlashSize, 0xFF);
    // A device that holds the current version holds the current image, as
    // one that was updated does, so that it verifies.
    if (firmwareVersion == FW_VERSION_CURRENT || bootloaderVersion == BL_VERSION_CURRENT) {
        const auto images = std::make_unique<CFirmwareImages>();
        images->Decode();
        // The blocks an update writes of it, from its first address on.
        const auto place = [&flash](std::span<const int32_t> image, int32_t records, uint32_t first) {
            const size_t blocks = static_cast<size_t>(std::max(records, 0) / FLASH_RECORDS_PER_BLOCK);
            const size_t bytes = std::min(blocks * FLASH_BLOCK_SIZE, image.size());
            for (size_t i = 0; i < bytes && first + i < flash.size(); ++i) {
                flash[first + i] = static_cast<uint8_t>(image[i] & 0xFF);
            }
        };
        if (bootloaderVersion == BL_VERSION_CURRENT) {
            place(images->m_anBlImage, images->m_nBlRecords, BL_START_ADDRESS);
        }
        if (firmwareVersion == FW_VERSION_CURRENT) {
            place(images->m_anFwImage, images->m_nFwRecords, static_cast<uint32_t>(images->m_nFirstAddress));
        }
    }
    flash[END_OF_IMAGE_ADDRESS + END_OF_IMAGE_ZERO_BYTE] = 0;
    flash[kBootloaderVersionAddress] = static_cast<uint8_t>(bootloaderVersion);
    flash[kFirmwareVersionAddress] = static_cast<uint8_t>(firmwareVersion & 0xFF);
    flash[kFirmwareVersionAddress + 1] = static_cast<uint8_t>(firmwareVersion >> 8);
    return flash;
}

std::unique_ptr<TarvoDevice> TarvoDevice::Open(EmulatedDeviceConfig config, const std::string& directory, StateUse use,
                                               std::string& error) {
    DeviceStateStore store(directory, config.state);
    if (use == StateUse::Save) store.RemoveLeftovers();
    TarvoState state;
    switch (store.Load(state, error)) {
        case DeviceStateStore::Found::Refused: return nullptr;
        case DeviceStateStore::Found::Nothing:
            state.mode = config.mode;
            state.enumerated = config.mode;
            state.updateComplete = config.mode == DeviceMode::Firmware;
            state.flash = FactoryFlash(config.version, config.blVersion);
            state.version = state.updateComplete ? config.version : 0;
            if (use == StateUse::Save && !store.Create(state, error)) return nullptr;
            break;
        case DeviceStateStore::Found::Saved: break;
    }
    error.clear();
    return std::unique_ptr<TarvoDevice>(new TarvoDevice(std::move(config), std::move(store), std::move(state)));
}

TarvoDevice::TarvoDevice(EmulatedDeviceConfig config, DeviceStateStore store, TarvoState state)
    : EmulatedDevice(std::move(config)), m_store(std::move(store)), m_state(std::move(state)), m_saved(m_state) {}

const std::vector<uint8_t>& TarvoDevice::ReportDescriptor() const {
    if (m_state.enumerated == DeviceMode::Bootloader) return TarvoBootloaderDescriptor();
    return Config().descriptor.empty() ? TarvoFirmwareDescriptor() : Config().descriptor;
}

uint16_t TarvoDevice::VersionNumber() const { return m_state.version; }

uint16_t TarvoDevice::FirmwareVersionMark() const {
    return static_cast<uint16_t>(m_state.flash[kFirmwareVersionAddress] |
                                 (m_state.flash[kFirmwareVersionAddress + 1] << 8));
}

char TarvoDevice::BootloaderVersion() const {
    // What its flash holds, as a real bootloader reads it: an erased mark
    // (0xFF) tells the tool that the bootloader was not completely written.
    return static_cast<char>(m_state.flash[kBootloaderVersionAddress]);
}

bool TarvoDevice::Kept(bool saved, const std::string& error) {
    if (!saved && m_storageProblem.empty()) m_storageProblem = error;
    return saved;
}

int TarvoDevice::Saved() {
    std::string error;
    if (Kept(m_store.SaveState(m_state, error), error)) {
        m_saved = m_state;
        return 0;
    }
    // What could not be saved did not happen: the device goes on as the
    // folder has it, so that its flash and its state never disagree.
    static_cast<TarvoFlags&>(m_state) = m_saved;
    return EIO;
}

bool TarvoDevice::ChangeFlash(uint32_t first, std::span<const uint8_t> bytes) {
    const auto at = m_state.flash.begin() + first;
    const std::vector<uint8_t> old(at, at + static_cast<std::ptrdiff_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), at);
    std::string error;
    if (Kept(m_store.SaveFlashRange(m_state, first, static_cast<uint32_t>(bytes.size()), error), error)) return true;
    std::copy(old.begin(), old.end(), m_state.flash.begin() + first);
    return false;
}

int TarvoDevice::OnSetFeature(std::span<const uint8_t> report) {
    const uint8_t id = report[0];
    if (m_state.mode == DeviceMode::Firmware) {
        if (id == REPORT_ID_FLASH_SWITCH && ByteAt(report, kCommandByte) == FLASH_SWITCH_ENTER) {
            m_state.mode = DeviceMode::Bootloader;
            return Saved();
        }
        return id == REPORT_ID_FLASH_SWITCH || id == REPORT_ID_FLASH_REQUEST ? 0 : EPIPE;
    }
    if (id == REPORT_ID_FLASH_SWITCH) return 0;
    if (id != REPORT_ID_FLASH_REQUEST) return EPIPE;
    return TakeRequest(report);
}

int TarvoDevice::TakeRequest(std::span<const uint8_t> request) {
    const uint8_t command = ByteAt(request, kCommandByte);
    const uint8_t argument = ByteAt(request, kArgumentByte);
    uint8_t status = kStatusUnknown;
    bool changed = false;
    switch (command) {
        case FLASH_CMD_CHECK: status = FLASH_MODE_ACTIVE; break;
        case FLASH_CMD_QUERY:
            if (argument == FLASH_QUERY_BL_VERSION) status = static_cast<uint8_t>(BootloaderVersion());
            break;
        case FLASH_CMD_UNLOCK:
            m_state.unlocked = true;
            status = FLASH_STATUS_OK;
            changed = true;
            break;
        case FLASH_CMD_ERASE: status = Erase(request); break;
        case FLASH_CMD_WRITE: status = Program(request); break;
        case FLASH_CMD_VERIFY: status = Compare(request); break;
        case FLASH_CMD_RESET_START: Restart(); return Saved();
        default: break;
    }
    m_answer = {REPORT_ID_FLASH_REPLY, command, argument, status};
    if (status != kStatusNotSaved && (!changed || Saved() == 0)) return 0;
    m_answer[3] = kStatusNotSaved;
    return EIO;
}

uint8_t TarvoDevice::Erase(std::span<const uint8_t> request) {
    const uint8_t sector = ByteAt(request, kArgumentByte);
    const auto header = request.first(std::min<size_t>(request.size(), kEraseCheckByte));
    const uint8_t sum =
        static_cast<uint8_t>(std::accumulate(header.begin(), header.end(), 0u) + ByteAt(request, kEraseCheckByte));
    if (ByteAt(request, kEraseRepeatByte) != sector || sum != FLASH_CHECK_BASE) return kStatusBadRequest;
    const std::optional<FlashSector> range = SectorRange(sector);
    if (!range) return kStatusNoSuchSector;
    if (!m_state.unlocked) return kStatusLocked;
    if (sector != kBootloaderSector) {
        // The firmware goes: the update is incomplete until its end-of-image
        // block is written and verified again. Saved first, so that a cut
        // here can never leave erased firmware marked complete.
        m_state.updateComplete = false;
        if (Saved() != 0) return kStatusNotSaved;
        if (!ChangeFlash(kEndOfImageBlock.first, std::vector<uint8_t>(FLASH_BLOCK_SIZE, 0xFF))) return kStatusNotSaved;
    }
    const std::vector<uint8_t> erased(range->end - range->first, 0xFF);
    return ChangeFlash(range->first, erased) ? FLASH_STATUS_OK : kStatusNotSaved;
}

uint8_t TarvoDevice::Program(std::span<const uint8_t> request) {
    const auto block = BlockOf(request);
    if (!ChecksHold(block)) return kStatusBadRequest;
    const uint32_t address = AddressOf(block);
    if (!MayProgram(block[kAreaByte], address)) return kStatusNoSuchSector;
    if (!m_state.unlocked) return kStatusLocked;
    const auto data = std::span(block).subspan(FLASH_BLOCK_HEADER_LENGTH, FLASH_BLOCK_SIZE);
    const auto target = m_state.flash.begin() + address;
    for (size_t i = 0; i < FLASH_BLOCK_SIZE; ++i) {
        if ((target[static_cast<std::ptrdiff_t>(i)] & data[i]) != data[i]) return kStatusNotErased;
    }
    if (m_state.updateComplete && !Within(address, kSectors[kBootloaderSector]) &&
        !std::equal(data.begin(), data.end(), target)) {
        // The firmware changes: saved as incomplete before its first new
        // byte, so that the state never calls a changed firmware complete.
        // The bootloader's own sector is not part of it: the bootloader is
        // written alone, with no end-of-image records, and tells its state
        // by its version mark.
        m_state.updateComplete = false;
        if (Saved() != 0) return kStatusNotSaved;
    }
    return ChangeFlash(address, data) ? FLASH_STATUS_OK : kStatusNotSaved;
}

uint8_t TarvoDevice::Compare(std::span<const uint8_t> request) {
    const auto block = BlockOf(request);
    if (!ChecksHold(block)) return kStatusBadRequest;
    const uint32_t address = AddressOf(block);
    if (address + FLASH_BLOCK_SIZE > kFlashSize) return kStatusNoSuchSector;
    const auto data = std::span(block).subspan(FLASH_BLOCK_HEADER_LENGTH, FLASH_BLOCK_SIZE);
    if (!std::equal(data.begin(), data.end(), m_state.flash.begin() + address)) return kStatusMismatch;
    if (address == END_OF_IMAGE_ADDRESS && block[kAreaByte] == FLASH_AREA_BOOTLOADER && !m_state.updateComplete) {
        m_state.updateComplete = true;
        if (Saved() != 0) return kStatusNotSaved;
    }
    return FLASH_STATUS_OK;
}

void TarvoDevice::Restart() {
    m_state.mode = m_state.updateComplete ? DeviceMode::Firmware : DeviceMode::Bootloader;
    m_state.enumerated = m_state.mode;
    m_state.version = m_state.updateComplete ? FirmwareVersionMark() : 0;
    m_state.unlocked = false;
    m_answer = {REPORT_ID_FLASH_REPLY, 0, 0, 0};
    Reenumerate();
}

void TarvoDevice::OnDisappear() {
    Restart();
    Saved();  // nobody is left to tell if this fails; the old state then stays
}

int TarvoDevice::OnGetFeature(std::array<uint8_t, kMaxFeatureReport>& report, size_t& length) {
    if (report[0] != REPORT_ID_FLASH_REPLY) return EPIPE;
    if (m_state.mode == DeviceMode::Firmware) {
        report[1] = report[2] = report[3] = 0;
    } else {
        std::copy(m_answer.begin(), m_answer.end(), report.begin());
    }
    length = m_answer.size();
    return 0;
}

}  // namespace korvane::emu
