#pragma once
// The driver library for the rest of the program: the last error and USB
// port ids (TFtdiD2xxBase), a snapshot of the attached devices
// (TFtdiD2xxDeviceList) and one open device (TFtdiD2xx). Library refusals
// never raise here: results report them, the status stays in LastError.
#include "platform/D2xxLibrary.h"

#include <QByteArray>
#include <QString>
#include <vector>

enum EDeviceInfoNoteField : int { eiSerialNr, eiDescription };

class TFtdiD2xxBase {
public:
    virtual ~TFtdiD2xxBase() = default;
    static bool Available() { return D2xxLibraryAvailable(); }
    // "%.4x" of the location id.
    static QString UsbPortId(quint32 dwPortId);
    // The text read as hexadecimal; 0xFFFFFFFF when it is none.
    static quint32 UsbPortId(const QString& sPortId);
    int LastError() const { return FiLastError; }

protected:
    // True for FT_OK; otherwise the status is kept.
    bool Check(D2xx::TStatus aStatus);
    static D2xx::TCalls Calls() { return TD2xxLibrary::Instance().Calls(); }
    int FiLastError = 0;
};

class TFtdiD2xxDeviceList : public TFtdiD2xxBase {
public:
    // The number of devices, or -1 when the library refused to count them.
    int Load();
    int Count() const { return int(fList.size()); }

    int Find(const QString& aLocationId) const;
    int Find(EDeviceInfoNoteField aField, const QByteArray& sText) const;
    quint32 GetLocIdFor(EDeviceInfoNoteField aField, const QByteArray& sText) const;
    QByteArray GetFullTextFor(EDeviceInfoNoteField aField, const QByteArray& aText) const;

    quint32 Flags(int i) const { return Node(i).Flags; }
    quint32 DeviceType(int i) const { return Node(i).Type; }
    quint32 Id(int i) const { return Node(i).Id; }
    quint32 LocId(int i) const { return Node(i).LocId; }
    QByteArray SerialNumber(int i) const;
    QByteArray Description(int i) const;
    QString DeviceTypeName(int i) const;
    static QString TypeName(quint32 aType);

private:
    const D2xx::TNode& Node(int i) const;
    std::vector<D2xx::TNode> fList;
};

class TFtdiD2xx : public TFtdiD2xxBase {
public:
    // Loads the library when it is not loaded (raises without it).
    TFtdiD2xx();
    ~TFtdiD2xx() override = default;

    virtual void Close() = 0;

    bool OpenBy(const QByteArray& aDeviceId, quint32 aFlag);
    bool IsOpen() const { return fhDevice != nullptr; }
    bool Reset();
    bool GetDeviceInfo(quint32& dwDeviceType, quint16& wPID, quint16& wVID, QByteArray& sSerialnumber,
                       QByteArray& sDescription);
    // Everything waiting: the count, 0 when none (aRxData left alone), -1
    // when the queue could not be asked, -2 when reading failed. A short
    // read keeps the bytes it got.
    int Read(QByteArray& aRxData);
    bool Write(const QByteArray& aTxData);
    bool GetBitMode(quint8& byMode);
    bool SetBitMode(quint8 byMask, quint8 byMode);

protected:
    D2xx::THandle fhDevice = nullptr;
};
