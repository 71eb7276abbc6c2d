#pragma once

namespace vessa {

// Whether the application may read everything in the home folder. The main window shows its
// access screen instead of its content while this answers false.
class FullDiskAccessGate {
public:
    virtual ~FullDiskAccessGate() = default;
    virtual bool hasFullDiskAccess() const = 0;
};

// Linux has no such permission: what the user can read, Vessa can read.
class GrantedDiskAccessGate final : public FullDiskAccessGate {
public:
    bool hasFullDiskAccess() const override { return true; }
};

}  // namespace vessa
