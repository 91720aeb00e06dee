; The installer of Hunde ZUBK for Windows: installs for the user who runs it, without administrator rights, into that
; user's own program folder, so "temp" beside the program is the user's own and writable.
;
; makensis -DVERSION=<x.y> -DSTAGE=<folder> -DFILES=<file> -DUNFILES=<file> -DOUTFILE=<installer.exe> hunde.nsi
;   STAGE    the installed program folder as "cmake --install" made it
;   FILES    File commands for every file of STAGE, with SetOutPath for its folders (made by build.sh)
;   UNFILES  Delete and RMDir commands for the same files and folders, the deepest first
; Silent: "installer.exe /S" installs, "uninstall.exe /S" removes it.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Hunde ZUBK"
!define PUBLISHER "ZUBK"
; The entry in the list of installed programs, in the user's own part of the registry.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HundeZUBK"
; The catalogue folder: the one the program itself enters when started with --catalogue-folder, "Hunde ZUBK" in the
; user's profile folder, named the same in every language. The program copies the demo catalogue into it on its
; first start; the uninstaller never touches it.
!define CATALOGUE_FOLDER "$PROFILE\Hunde ZUBK"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!define MUI_ICON "${STAGE}/hunde.ico"
!define MUI_UNICON "${STAGE}/hunde.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Installation von ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "${PUBLISHER}"

Section "Install"
    ; The per-user start menu and registry, also when an administrator runs it.
    SetShellVarContext current
    !include "${FILES}"
    CreateDirectory "$INSTDIR\temp"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The shortcut's working folder is the folder that is current when it is made.
    CreateDirectory "${CATALOGUE_FOLDER}"
    SetOutPath "${CATALOGUE_FOLDER}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\hunde.exe" "--catalogue-folder" "$INSTDIR\hunde.ico" 0
    SetOutPath "$INSTDIR"

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\hunde.ico"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    !include "${UNFILES}"
    ; "temp" holds only the documents the program exported, made again on demand.
    RMDir /r "$INSTDIR\temp"
    Delete "$INSTDIR\uninstall.exe"
    ; Left in place if the user put anything else there.
    RMDir "$INSTDIR"
SectionEnd
