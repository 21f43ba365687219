/*
 * Reads and writes single INI values through the profile functions. Each member runs its work as
 * one step of a trap that reports the error under INIMGR with the member's name. resolve merges
 * the optional arguments with the stored section, entry and file. AddItem and HasOption go through
 * PutStr and GetInt, whose own traps catch and report errors raised inside them.
 */
#include "toolkit/inimgr.h"

#include "platform/kernel/profile.h"
#include "platform/runtime/app.h"
#include "platform/runtime/convert.h"
#include "platform/runtime/err.h"
#include "platform/runtime/trap.h"
#include "reporter/reporter.h"

namespace {

// The trap every member has: the error goes to the reporter and the member is left.
vb::TrapRunner reportingTrap(const char* member)
{
    // The member name is a string literal, so capturing the pointer stays valid for the runner's
    // life.
    return vb::TrapRunner([member] {
        bwcERROR("INIMGR", member);
        return vb::Resume::ExitPart;
    });
}

}  // namespace

// With Path "/opt/tool" and EXEName "tool", the file starts as "/opt/tool/tool.ini".
ClassINImanager::ClassINImanager()
    : m_fileName(vb::App().Path + "/" + vb::App().EXEName + ".ini")
{
}

ClassINImanager::Names ClassINImanager::resolve(const Arg& Entry, const Arg& Section,
                                                const Arg& FileName) const
{
    Names names;
    // An argument wins over the stored value; with neither, the optional stays empty, which
    // callers treat as no name.
    names.section = Section ? std::optional<std::string>(vb::CStr(*Section)) : m_section;
    if (FileName) {
        // A name without a folder lies beside the executable (the original tested for ":\").
        names.file = vb::CStr(*FileName);
        // "cfg.ini" becomes Path + "/cfg.ini"; an empty argument becomes Path + "/".
        if (names.file.empty() || names.file.front() != '/') names.file = vb::App().Path + "/" + names.file;
    } else {
        names.file = m_fileName;
    }
    names.entry = Entry ? std::optional<std::string>(vb::CStr(*Entry)) : m_entry;
    return names;
}

std::string ClassINImanager::FileName() { return m_fileName; }
void ClassINImanager::setFileName(const std::string& value) { m_fileName = value; }
// An unset section reads back as "", but resolve still treats it as absent, not as an empty
// section name.
std::string ClassINImanager::Section() { return m_section.value_or(std::string{}); }
void ClassINImanager::setSection(const std::string& value) { m_section = value; }
std::string ClassINImanager::Entry() { return m_entry.value_or(std::string{}); }
void ClassINImanager::setEntry(const std::string& value) { m_entry = value; }

int16_t ClassINImanager::GetInt(const Arg& Entry, const Arg& Section, const Arg& FileName)
{
    // Stays 0 when a step fails.
    int16_t result = 0;
    vb::TrapRunner trap = reportingTrap("GetInt");
    trap.run({
        {0, [&] {
             const Names names = resolve(Entry, Section, FileName);
             // Without a section or an entry name there is no value to read.
             if (!names.section || !names.entry) {
                 result = DefaultInteger;
                 return;
             }
             // The default handed to the reader is DefaultInteger's text, so an absent entry reads
             // as "-1" at first; the buffer of 8 keeps at most 7 characters. Val takes the leading
             // number, so "12abc" gives 12.
             const win::ProfileString read = win::GetPrivateProfileString(
                 names.section, names.entry, std::to_string(DefaultInteger), 8, names.file);
             result = vb::CInt(vb::Val(read.text.substr(0, read.count)));
         }},
    });
    return result;
}

std::string ClassINImanager::GetStr(const Arg& Entry, const Arg& Section, const Arg& FileName)
{
    std::string result;
    vb::TrapRunner trap = reportingTrap("GetStr");
    trap.run({
        {0, [&] {
             // A negative size must never reach the profile reader as a huge unsigned one.
             if (MaxStringLength < 0) vb::raiseError(5);
             const Names names = resolve(Entry, Section, FileName);
             if (!names.section || !names.entry) {
                 result = DefaultString;
                 return;
             }
             const win::ProfileString read =
                 win::GetPrivateProfileString(names.section, names.entry, DefaultString,
                                              static_cast<uint32_t>(MaxStringLength), names.file);
             // A count of 0 leaves "", so an empty value reads as "" even when DefaultString is
             // not.
             if (read.count > 0) result = read.text.substr(0, read.count);
         }},
    });
    return result;
}

void ClassINImanager::PutStr(const std::string& Text, const Arg& Entry, const Arg& Section,
                             const Arg& FileName)
{
    vb::TrapRunner trap = reportingTrap("PutStr");
    trap.run({
        {0, [&] {
             const Names names = resolve(Entry, Section, FileName);
             // No entry name at all would delete the whole section.
             if (!names.section || !names.entry) return;
             win::WritePrivateProfileString(names.section, names.entry, Text, names.file);
         }},
    });
}

void ClassINImanager::PutInt(int32_t intv, const Arg& Entry, const Arg& Section, const Arg& FileName)
{
    vb::TrapRunner trap = reportingTrap("PutInt");
    trap.run({
        {0, [&] {
             // Converted before anything is resolved, so 40000 raises here and nothing is written.
             const int16_t value = vb::CInt(static_cast<double>(intv));
             const Names names = resolve(Entry, Section, FileName);
             if (!names.section || !names.entry) return;
             win::WritePrivateProfileString(names.section, names.entry, std::to_string(value), names.file);
         }},
    });
}

void ClassINImanager::RemoveItem(const Arg& Entry, const Arg& Section, const Arg& FileName)
{
    vb::TrapRunner trap = reportingTrap("RemoveItem");
    trap.run({
        {0, [&] {
             const Names names = resolve(Entry, Section, FileName);
             if (!names.section || !names.entry) return;
             // A missing value deletes just this entry.
             win::WritePrivateProfileString(names.section, names.entry, std::nullopt, names.file);
         }},
    });
}

void ClassINImanager::AddItem(const vb::Variant& vNewItem, const Arg& Entry, const Arg& Section,
                              const Arg& FileName)
{
    vb::TrapRunner trap = reportingTrap("AddItem");
    trap.run({
        {0, [&] { PutStr(vb::CStr(vNewItem), Entry, Section, FileName); }},
    });
}

int16_t ClassINImanager::HasOption(const Arg& Entry, const Arg& Section, const Arg& FileName)
{
    int16_t result = 0;
    vb::TrapRunner trap = reportingTrap("HasOption");
    trap.run({
        {0, [&] { result = GetInt(Entry, Section, FileName) != 0 ? -1 : 0; }},
    });
    return result;
}
