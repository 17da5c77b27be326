; Lumaslice installer: both editions, the classic Lumaslice.dll and
; LumasliceStereo.dll, for 32-bit and for 64-bit hosts into VST folders of
; the user's choice, the factory bank into the program
; folder, the registry value "path" that tells the plug-in where the bank is,
; and an uninstaller that removes exactly what was installed.
;
; Built by scripts/build-installer.sh:
;   makensis -DDLL32=... -DDLL64=... -DSTEREO32=... -DSTEREO64=... -DBANK=...
;            -DOUTFILE=... -DVERSION=... lumaslice.nsi
;
; The two editions are one component per architecture, not two: they share
; the folder, the bank and its registry value, a host lists them side by side,
; and songs made with the classic need it while new work uses Stereo. So each
; architecture keeps one folder page and one record, and an uninstall or a
; moved folder never leaves one edition behind.
;
; Command line of the built installer (all optional):
;   /S                 silent: no pages, no questions; failure gives exit code 2
;   /VST32=folder      folder for the 32-bit plug-ins (both editions)
;   /VST64=folder      folder for the 64-bit plug-ins (both editions)
;   /NOVST32 /NOVST64  leave that architecture's plug-ins out
;   /LOG=file          append what failed to this file (useful with /S)
;   /D=folder          program folder (NSIS's own option; must come last)

Unicode true
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include x64.nsh

!ifndef DLL32 | DLL64 | STEREO32 | STEREO64 | BANK
  !error "define DLL32, DLL64, STEREO32, STEREO64 and BANK: the four built plug-ins and the factory bank"
!endif
!ifndef OUTFILE
  !define OUTFILE "Lumaslice-setup.exe"
!endif
!ifndef VERSION
  !define VERSION "1.0.0"
!endif

!define PRODUCT "Lumaslice"
!define PUBLISHER "quillhaven"
!define PLUGIN_FILE "Lumaslice.dll"
!define STEREO_FILE "LumasliceStereo.dll"
!define BANK_FILE "QHV-Lumaslice-default.fxb"
!define UNINSTALLER "Uninstall.exe"
; Read by the plug-in in the 32-bit view of HKLM.
!define SETTINGS_KEY "SOFTWARE\quillhaven\Lumaslice Demo"
!define VENDOR_KEY "SOFTWARE\quillhaven"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Lumaslice"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\quillhaven\Lumaslice"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Var Vst32Dir
Var Vst64Dir
Var LogFile
Var Failures
Var UndoFile

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "32-bit plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where 32-bit hosts look for VST plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 32-bit ${PLUGIN_FILE} and ${STEREO_FILE} go into this folder. Choose the VST folder your 32-bit host scans."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "32-bit VST folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst32Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless32
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "64-bit plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where 64-bit hosts look for VST plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The 64-bit ${PLUGIN_FILE} and ${STEREO_FILE} go into this folder. Choose the VST folder your 64-bit host scans; it must differ from the 32-bit one."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "64-bit VST folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst64Dir
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnless64
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckVstFolders
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_PAGE_HEADER_TEXT "Program folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where the factory bank and the uninstaller go."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The factory bank ${BANK_FILE} and the uninstaller go into this folder. Every plug-in reads the bank from here."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Program folder"
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Failure: tell the user (or the log in silent mode), exit code 2, stop.
!macro Fail MSG
  DetailPrint "${MSG}"
  ${If} $LogFile != ""
    FileOpen $9 $LogFile a
    FileSeek $9 0 END
    FileWrite $9 "${MSG}$\r$\n"
    FileClose $9
  ${EndIf}
  SetErrorLevel 2
  MessageBox MB_OK|MB_ICONSTOP "${MSG}" /SD IDOK
  Abort
!macroend

; Removing created folders: the installer needs it when a reinstall moves a
; folder, the uninstaller always.
!macro FolderHelpers UN
; Removes folder $R0 and its parents up to and including $R1, the topmost
; folder the installer created for it, as long as each is empty. Nothing
; when $R1 is empty. Never removes a folder that still holds anything.
Function ${UN}RemoveCreatedFolders
  ${If} $R1 == ""
    Return
  ${EndIf}
  StrCpy $R2 $R0
  ${Do}
    RMDir $R2
    ${If} $R2 == $R1
      ${Break}
    ${EndIf}
    ${GetParent} $R2 $R3
    ${If} $R3 == ""
    ${OrIf} $R3 == $R2
      ${Break}
    ${EndIf}
    StrCpy $R2 $R3
  ${Loop}
FunctionEnd
!macroend
!insertmacro FolderHelpers ""
!insertmacro FolderHelpers "un."

; $R0 folder without trailing backslashes (a drive root keeps "X:\").
Function TrimFolder
  ${Do}
    StrLen $R8 $R0
    StrCpy $R9 $R0 1 -1
    ${If} $R9 == "\"
    ${AndIf} $R8 > 3
      StrCpy $R0 $R0 -1
    ${Else}
      ${Break}
    ${EndIf}
  ${Loop}
FunctionEnd

; $R1 <- the topmost folder of $R0 that does not exist yet; "" when $R0 exists.
Function TopMissingFolder
  StrCpy $R1 ""
  StrCpy $R2 $R0
  ${Do}
    ${If} ${FileExists} "$R2\*.*"
      ${Break}
    ${EndIf}
    StrCpy $R1 $R2
    ${GetParent} $R2 $R3
    ${If} $R3 == ""
    ${OrIf} $R3 == $R2
      ${Break}
    ${EndIf}
    StrCpy $R2 $R3
  ${Loop}
FunctionEnd

; Makes folder $R0 ready for a file that the install record ${NAME} will
; name: $R1 <- the topmost folder created now (kept from an earlier install
; into the same folder). A file that an earlier install put into another
; folder is removed first, so the uninstaller knows every file.
!macro PrepareFolder NAME REMOVE_FILE REMOVE_FILE2
  ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "${NAME}Dir"
  ReadRegStr $R5 HKLM "${UNINSTALL_KEY}" "${NAME}Created"
  ${If} $R4 != ""
  ${AndIf} $R4 != $R0
    Delete "$R4\${REMOVE_FILE}"
    !if "${REMOVE_FILE2}" != ""
      Delete "$R4\${REMOVE_FILE2}"
    !endif
    Push $R0
    StrCpy $R0 $R4
    StrCpy $R1 $R5
    Call RemoveCreatedFolders
    Pop $R0
    StrCpy $R5 ""
  ${EndIf}
  Call TopMissingFolder
  ${If} $R1 == ""
  ${AndIf} $R4 == $R0
    StrCpy $R1 $R5
  ${EndIf}
  CreateDirectory $R0
  ${IfNot} ${FileExists} "$R0\*.*"
    Call RemoveCreatedFolders
    !insertmacro Fail "Cannot create the folder $R0."
  ${EndIf}
!macroend

; The install record ${NAME}: folder $R0 holds our file, $R1 is the topmost
; folder created for it.
!macro RecordFolder NAME
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${NAME}Dir" $R0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "${NAME}Created" $R1
!macroend

Function UndoPut
  ${If} $UndoFile != ""
    Delete $UndoFile
  ${EndIf}
  Call RemoveCreatedFolders
FunctionEnd

; Both editions into folder $R0 for the install record ${NAME}. Should the
; second fail, the first goes too unless the record already names $R0 (a
; reinstall: the uninstaller then knows both).
!macro PutPlugins NAME CLASSIC STEREO
  StrCpy $UndoFile ""
  !insertmacro PutFile "${CLASSIC}" "${PLUGIN_FILE}"
  ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "${NAME}Dir"
  ${If} $R4 != $R0
    StrCpy $UndoFile "$R0\${PLUGIN_FILE}"
  ${EndIf}
  !insertmacro PutFile "${STEREO}" "${STEREO_FILE}"
  StrCpy $UndoFile ""
  !insertmacro RecordFolder "${NAME}"
!macroend

; Puts SOURCE into folder $R0 as TARGET, replacing an older copy. On failure
; the file $UndoFile (one put just before, that no record names yet) and the
; folders created for it go again.
!macro PutFile SOURCE TARGET
  SetOutPath $R0
  ${If} ${FileExists} "$R0\${TARGET}"
    Delete "$R0\${TARGET}"
    ${If} ${FileExists} "$R0\${TARGET}"
      Call UndoPut
      !insertmacro Fail "Cannot replace $R0\${TARGET}: it is in use or write-protected. Close every program that uses it (a running host) and install again."
    ${EndIf}
  ${EndIf}
  ClearErrors
  File "/oname=${TARGET}" "${SOURCE}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$R0\${TARGET}"
    Call UndoPut
    !insertmacro Fail "Cannot write $R0\${TARGET}."
  ${EndIf}
!macroend

Section "Factory bank and settings (required)" SecBank
  SectionIn RO
  SetRegView 32
  StrCpy $R0 $INSTDIR
  Call TrimFolder
  ; An earlier install elsewhere: its bank and uninstaller go.
  ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "ProgramDir"
  ${If} $R4 != ""
  ${AndIf} $R4 != $R0
    Delete "$R4\${UNINSTALLER}"
  ${EndIf}
  !insertmacro PrepareFolder "Program" "${BANK_FILE}" ""

  ; The uninstaller and its entry come first, so a failure further on leaves
  ; something the user can remove.
  WriteUninstaller "$R0\${UNINSTALLER}"
  ${IfNot} ${FileExists} "$R0\${UNINSTALLER}"
    Call RemoveCreatedFolders
    !insertmacro Fail "Cannot write the uninstaller $R0\${UNINSTALLER}."
  ${EndIf}
  !insertmacro RecordFolder "Program"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" $R0
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$R0\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$R0\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" 2048

  StrCpy $UndoFile ""
  !insertmacro PutFile "${BANK}" "${BANK_FILE}"

  ; The plug-in appends "\${BANK_FILE}" itself: no trailing backslash, not
  ; even for a drive root.
  StrCpy $R6 $R0 1 -1
  ${If} $R6 == "\"
    StrCpy $R6 $R0 -1
  ${Else}
    StrCpy $R6 $R0
  ${EndIf}
  ClearErrors
  WriteRegStr HKLM "${SETTINGS_KEY}" "path" $R6
  ReadRegStr $R7 HKLM "${SETTINGS_KEY}" "path"
  ${If} ${Errors}
  ${OrIf} $R7 != $R6
    !insertmacro Fail "Cannot write the registry value HKLM\${SETTINGS_KEY}\path."
  ${EndIf}
SectionEnd

Section "32-bit plug-ins" Sec32
  SetRegView 32
  StrCpy $R0 $Vst32Dir
  Call TrimFolder
  !insertmacro PrepareFolder "Vst32" "${PLUGIN_FILE}" "${STEREO_FILE}"
  !insertmacro PutPlugins "Vst32" "${DLL32}" "${STEREO32}"
SectionEnd

Section "64-bit plug-ins" Sec64
  SetRegView 32
  StrCpy $R0 $Vst64Dir
  Call TrimFolder
  !insertmacro PrepareFolder "Vst64" "${PLUGIN_FILE}" "${STEREO_FILE}"
  !insertmacro PutPlugins "Vst64" "${DLL64}" "${STEREO64}"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecBank} "The factory bank the plug-ins load their 30 programs from, its registry entry and the uninstaller."
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec32} "Both editions for 32-bit hosts: ${PLUGIN_FILE} (the classic, for songs made with it) and ${STEREO_FILE} (for new work)."
  !insertmacro MUI_DESCRIPTION_TEXT ${Sec64} "Both editions for 64-bit hosts: ${PLUGIN_FILE} (the classic, for songs made with it) and ${STEREO_FILE} (for new work)."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Default VST folder: the host's own setting, else the conventional one.
!macro DefaultVstFolder VAR PROGRAMFILES VIEW
  StrCpy ${VAR} "${PROGRAMFILES}\Steinberg\VstPlugins"
  SetRegView ${VIEW}
  ReadRegStr $R1 HKLM "SOFTWARE\VST" "VSTPluginsPath"
  SetRegView 32
  ${If} $R1 != ""
    StrCpy ${VAR} $R1
  ${EndIf}
!macroend

; $R2 <- the value of option $R1 (such as "/VST32=") in the command line $R0;
; the error flag when it is absent. Takes /NAME=value, /NAME="value" and
; "/NAME=value", the forms shells and launchers produce.
Function GetOption
  StrLen $4 $R1
  StrLen $5 $R0
  StrCpy $3 0
  ${Do}
    ${If} $3 >= $5
      SetErrors
      Return
    ${EndIf}
    StrCpy $6 $R0 $4 $3
    ; An option starts the command line or follows a blank or a quote.
    StrCpy $8 ""
    StrCpy $2 1
    ${If} $3 > 0
      IntOp $7 $3 - 1
      StrCpy $8 $R0 1 $7
      ${If} $8 != " "
      ${AndIf} $8 != '"'
        StrCpy $2 0
      ${EndIf}
    ${EndIf}
    ${If} $6 == $R1
    ${AndIf} $2 == 1
      IntOp $3 $3 + $4
      StrCpy $9 " "
      StrCpy $6 $R0 1 $3
      ${If} $8 == '"'
        StrCpy $9 '"'
      ${ElseIf} $6 == '"'
        StrCpy $9 '"'
        IntOp $3 $3 + 1
      ${EndIf}
      StrCpy $7 $3
      ${Do}
        StrCpy $6 $R0 1 $7
        ${If} $6 == ""
        ${OrIf} $6 == $9
          ${Break}
        ${EndIf}
        IntOp $7 $7 + 1
      ${Loop}
      IntOp $7 $7 - $3
      StrCpy $R2 $R0 $7 $3
      ClearErrors
      Return
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
FunctionEnd

!macro GetOption NAME
  StrCpy $R1 "${NAME}"
  Call GetOption
!macroend

Function .onInit
  SetRegView 32
  StrCpy $LogFile ""
  !insertmacro DefaultVstFolder $Vst32Dir "$PROGRAMFILES32" 32
  ${If} ${RunningX64}
    !insertmacro DefaultVstFolder $Vst64Dir "$PROGRAMFILES64" 64
  ${Else}
    !insertmacro UnselectSection ${Sec64}
    SectionSetText ${Sec64} ""
  ${EndIf}
  ; A reinstall offers the folders of the last install.
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "Vst32Dir"
  ${If} $R1 != ""
    StrCpy $Vst32Dir $R1
  ${EndIf}
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "Vst64Dir"
  ${If} $R1 != ""
  ${AndIf} ${RunningX64}
    StrCpy $Vst64Dir $R1
  ${EndIf}
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "ProgramDir"
  ${If} $R1 != ""
    StrCpy $INSTDIR $R1
  ${EndIf}

  ${GetParameters} $R0
  !insertmacro GetOption "/LOG="
  ${IfNot} ${Errors}
    StrCpy $LogFile $R2
  ${EndIf}
  !insertmacro GetOption "/VST32="
  ${IfNot} ${Errors}
    StrCpy $Vst32Dir $R2
  ${EndIf}
  !insertmacro GetOption "/VST64="
  ${IfNot} ${Errors}
    StrCpy $Vst64Dir $R2
  ${EndIf}
  !insertmacro GetOption "/NOVST32"
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${Sec32}
  ${EndIf}
  !insertmacro GetOption "/NOVST64"
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${Sec64}
  ${EndIf}

  ${If} ${Silent}
    Call CheckVstFolders
  ${EndIf}
FunctionEnd

Function SkipUnless32
  ${IfNot} ${SectionIsSelected} ${Sec32}
    Abort
  ${EndIf}
FunctionEnd

Function SkipUnless64
  ${IfNot} ${SectionIsSelected} ${Sec64}
    Abort
  ${EndIf}
FunctionEnd

; Each architecture's plug-ins have the same file names: one folder cannot hold both.
Function CheckVstFolders
  ${IfNot} ${SectionIsSelected} ${Sec32}
  ${OrIfNot} ${SectionIsSelected} ${Sec64}
    Return
  ${EndIf}
  StrCpy $R0 $Vst32Dir
  Call TrimFolder
  StrCpy $R5 $R0
  StrCpy $R0 $Vst64Dir
  Call TrimFolder
  ${If} $R0 == $R5
    ${If} ${Silent}
      ${If} $LogFile != ""
        FileOpen $9 $LogFile a
        FileSeek $9 0 END
        FileWrite $9 "The 32-bit and the 64-bit plug-ins cannot share the folder $R0.$\r$\n"
        FileClose $9
      ${EndIf}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_OK|MB_ICONEXCLAMATION "The 32-bit and the 64-bit plug-ins have the same file names (${PLUGIN_FILE}, ${STEREO_FILE}), so they need two different folders. Please choose another folder."
    Abort
  ${EndIf}
FunctionEnd

; Uninstaller: removes what the install records name, and only that. When a
; plug-in cannot be removed (a host still has it loaded), nothing else is
; touched, so running the uninstaller again finishes the job.
!macro RemoveInstalledFile FILE
  ${If} ${FileExists} "${FILE}"
  ${AndIfNot} ${FileExists} "${FILE}\*.*"
    Delete "${FILE}"
    ${If} ${FileExists} "${FILE}"
      StrCpy $Failures "$Failures$\r$\n${FILE}"
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  SetRegView 32
  StrCpy $Failures ""
  ReadRegStr $5 HKLM "${UNINSTALL_KEY}" "Vst32Dir"
  ReadRegStr $6 HKLM "${UNINSTALL_KEY}" "Vst64Dir"
  ReadRegStr $7 HKLM "${UNINSTALL_KEY}" "ProgramDir"
  ${If} $7 == ""
    StrCpy $7 $INSTDIR
  ${EndIf}
  ${If} $5 != ""
    !insertmacro RemoveInstalledFile "$5\${PLUGIN_FILE}"
    !insertmacro RemoveInstalledFile "$5\${STEREO_FILE}"
  ${EndIf}
  ${If} $6 != ""
    !insertmacro RemoveInstalledFile "$6\${PLUGIN_FILE}"
    !insertmacro RemoveInstalledFile "$6\${STEREO_FILE}"
  ${EndIf}
  !insertmacro RemoveInstalledFile "$7\${BANK_FILE}"
  ${If} $Failures != ""
    SetErrorLevel 2
    MessageBox MB_OK|MB_ICONSTOP "These files could not be removed (in use or write-protected):$Failures$\r$\n$\r$\nClose every host that uses Lumaslice and run the uninstaller again." /SD IDOK
    Abort
  ${EndIf}

  ${If} $5 != ""
    StrCpy $R0 $5
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "Vst32Created"
    Call un.RemoveCreatedFolders
  ${EndIf}
  ${If} $6 != ""
    StrCpy $R0 $6
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "Vst64Created"
    Call un.RemoveCreatedFolders
  ${EndIf}

  DeleteRegValue HKLM "${SETTINGS_KEY}" "path"
  DeleteRegKey /ifempty HKLM "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKLM "${VENDOR_KEY}"
  ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "ProgramCreated"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"

  Delete "$7\${UNINSTALLER}"
  StrCpy $R0 $7
  Call un.RemoveCreatedFolders
SectionEnd
