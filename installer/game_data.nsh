; The player's game data, as the uninstaller's purge removes it: the client's
; browser profile, which its engine keeps directly in the roaming
; application-data folder (%APPDATA%), and the client's own folder there
; (Tessarind: its settings and the profile marker).
;
; The profile's entries have generic names ("Default", "Local State", ...)
; that another Chromium-based program keeping its profile in %APPDATA% uses
; as well. The client writes, before its Chromium first writes there, a
; marker, Tessarind\profile-owner (app/profile_owner.h): "own" when the
; profile is the client's, with "keep <name>" for each entry another program
; had there before; "other" when a profile was there already. The entries go
; only when the marker says "own", the kept ones stay. A folder without a
; marker, where a client from before the marker kept its settings, holds that
; client's profile.
;
; Whose roaming folder: the user's signed in to the Windows session, and
; only when the uninstaller runs as that user. A per-machine uninstall that
; runs as another account (an administrator who typed in their credentials
; for the player) purges nobody: that account's folder is not the player's,
; and the player's own, which the player controls, is not for another
; account's rights to delete in.
;
; Needs LogicLib and the generated TESSARIND_FOR_EACH_PROFILE_ENTRY and
; TESSARIND_PROFILE_ENTRY_LIST (scripts/package.sh). The functions are made
; by `!insertmacro TESSARIND_GAME_DATA_FUNCTIONS "un."` (or "" outside an
; uninstaller).

!define PROFILE_MARKER "Tessarind\profile-owner"
; A few lines; a longer file is no marker.
!define PROFILE_MARKER_LIMIT 16384
!define PROFILE_MARKER_LINES 64
!define FILE_ATTRIBUTE_DIRECTORY 0x10
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400

Var GameDataFolder  ; the roaming folder to purge, "" for none
Var GameDataClaim   ; what its marker says: own, other, or "" (no marker)
Var GameDataKept    ; the entries it keeps, as |name|name|
Var GameDataWhy     ; why nothing is purged, when nothing is
Var GameDataDepth   ; how deep the removal of a folder is
; Deeper trees are left: a folder nested without end costs an uninstall no more.
!define GAME_DATA_MAX_DEPTH 64

!macro GAME_DATA_PURGE_ENTRY name
  Push "${name}"
  Call ${GAME_DATA_UN}PurgeProfileEntry
!macroend

!macro TESSARIND_GAME_DATA_FUNCTIONS UN
!define GAME_DATA_UN "${UN}"

; $R0 = 1 when the list $R1 ("|a|b|") holds $R2 ("|x|"), in any case, as
; Windows compares names; else 0.
Function ${UN}GameDataListHas
  Push $R3
  Push $R4
  Push $R5
  StrLen $R3 $R2
  StrCpy $R4 0
  StrCpy $R0 0
  ${Do}
    StrCpy $R5 $R1 $R3 $R4
    ${If} $R5 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $R5 == $R2
      StrCpy $R0 1
      ${ExitDo}
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

; $GameDataClaim and $GameDataKept from the marker in $GameDataFolder.
Function ${UN}ReadProfileMarker
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R6
  StrCpy $GameDataClaim ""
  StrCpy $GameDataKept "|"
  ClearErrors
  FileOpen $R6 "$GameDataFolder\${PROFILE_MARKER}" r
  ${IfNot} ${Errors}
    FileSeek $R6 0 END $R0
    FileSeek $R6 0 SET
    StrCpy $R3 ""  ; the claim line, once read; "none" for a file that is no marker
    ${If} $R0 > ${PROFILE_MARKER_LIMIT}
      StrCpy $R3 "none"
    ${EndIf}
    StrCpy $R4 0
    ${Do}
      ${If} $R3 == "none"
      ${OrIf} $R4 >= ${PROFILE_MARKER_LINES}
        ${ExitDo}
      ${EndIf}
      IntOp $R4 $R4 + 1
      ClearErrors
      FileRead $R6 $R1
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      ; The line without its CR LF.
      ${Do}
        StrCpy $R2 $R1 1 -1
        ${If} $R2 == "$\r"
        ${OrIf} $R2 == "$\n"
          StrCpy $R1 $R1 -1
        ${Else}
          ${ExitDo}
        ${EndIf}
      ${Loop}
      StrCpy $R2 $R1 1
      ${If} $R1 == ""
      ${OrIf} $R2 == "#"
        ${Continue}
      ${EndIf}
      ${If} $R3 == ""
        ${If} $R1 S== "own"
        ${OrIf} $R1 S== "other"
          StrCpy $R3 $R1
        ${Else}
          StrCpy $R3 "none"
        ${EndIf}
      ${Else}
        StrCpy $R2 $R1 5
        ${If} $R2 S== "keep "
          ; Only entries of the profile, each once: the list stays short.
          StrCpy $R2 $R1 "" 5
          StrCpy $R2 "|$R2|"
          StrCpy $R1 "${TESSARIND_PROFILE_ENTRY_LIST}"
          Call ${UN}GameDataListHas
          ${If} $R0 = 1
            StrCpy $R1 $GameDataKept
            Call ${UN}GameDataListHas
            ${If} $R0 = 0
              StrCpy $R2 $R2 "" 1
              StrCpy $GameDataKept "$GameDataKept$R2"
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Loop}
    FileClose $R6
    ${If} $R3 == "own"
    ${OrIf} $R3 == "other"
      StrCpy $GameDataClaim $R3
    ${Else}
      StrCpy $GameDataKept "|"
    ${EndIf}
  ${EndIf}
  Pop $R6
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Removes the path on the stack: a link itself (what it points to stays), a
; folder with everything in it, the links inside only as links. (RMDir /r
; follows links to folders and empties what they point to.)
Function ${UN}RemoveWithoutLinks
  Exch $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  System::Call 'kernel32::GetFileAttributesW(w R0) i .R3'
  ${If} $R3 <> -1
    IntOp $R4 $R3 & ${FILE_ATTRIBUTE_REPARSE_POINT}
    IntOp $R3 $R3 & ${FILE_ATTRIBUTE_DIRECTORY}
    ${If} $R4 <> 0
    ${AndIf} $R3 <> 0
      RMDir $R0
    ${ElseIf} $R3 = 0
      Delete $R0
    ${ElseIf} $GameDataDepth < ${GAME_DATA_MAX_DEPTH}
      IntOp $GameDataDepth $GameDataDepth + 1
      FindFirst $R1 $R2 "$R0\*"
      ${DoWhile} $R2 != ""
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
          Push "$R0\$R2"
          Call ${UN}RemoveWithoutLinks
        ${EndIf}
        FindNext $R1 $R2
      ${Loop}
      FindClose $R1
      IntOp $GameDataDepth $GameDataDepth - 1
      RMDir $R0
    ${EndIf}
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

; Removes the entry named on the stack from $GameDataFolder, unless the
; marker keeps it.
Function ${UN}PurgeProfileEntry
  Exch $R9
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R1 $GameDataKept
  StrCpy $R2 "|$R9|"
  Call ${UN}GameDataListHas
  StrCpy $R3 "$GameDataFolder\$R9"
  ${If} $R0 = 1
    DetailPrint "Kept, another program's: $R3"
  ${Else}
    StrCpy $GameDataDepth 0
    Push $R3
    Call ${UN}RemoveWithoutLinks
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $R9
FunctionEnd

; Purges $GameDataFolder as its marker says; the client's own folder there
; goes in any case.
Function ${UN}PurgeGameDataIn
  ${If} $GameDataFolder == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$GameDataFolder\*.*"
    Return
  ${EndIf}
  Call ${UN}ReadProfileMarker
  ${If} $GameDataClaim == ""
  ${AndIf} ${FileExists} "$GameDataFolder\Tessarind\settings.json"
    ; A client from before the marker kept its settings here: the profile
    ; beside them is that client's.
    StrCpy $GameDataClaim "own"
  ${EndIf}
  ${If} $GameDataClaim == "own"
    DetailPrint "Removing the game data from $GameDataFolder"
    !insertmacro TESSARIND_FOR_EACH_PROFILE_ENTRY GAME_DATA_PURGE_ENTRY
  ${Else}
    DetailPrint "The browser profile in $GameDataFolder is not Tessarind's own: it stays"
  ${EndIf}
  StrCpy $GameDataKept "|"
  Push "Tessarind"
  Call ${UN}PurgeProfileEntry
FunctionEnd

; The string form of this process's user's SID in $R0 ("" if unknown).
Function ${UN}ProcessUserSid
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  StrCpy $R0 ""
  System::Call 'advapi32::OpenProcessToken(p -1, i 8, *p .R1) i .R2'
  ${If} $R2 <> 0
    System::Alloc 512
    Pop $R3
    System::Call 'advapi32::GetTokenInformation(p R1, i 1, p R3, i 512, *i .R4) i .R2'
    ${If} $R2 <> 0
      System::Call '*$R3(p .R4)'
      System::Call 'advapi32::ConvertSidToStringSidW(p R4, *p .R2) i .R4'
      ${If} $R4 <> 0
        System::Call 'kernel32::lstrcpynW(w .R0, p R2, i ${NSIS_MAX_STRLEN})'
        System::Call 'kernel32::LocalFree(p R2)'
      ${EndIf}
    ${EndIf}
    System::Free $R3
    System::Call 'kernel32::CloseHandle(p R1)'
  ${EndIf}
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
FunctionEnd

; The user signed in to this Windows session: $R0 their SID's string form
; ("" if none or unknown), $R1 their name (DOMAIN\user).
Function ${UN}SessionUserSid
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $R0 ""
  StrCpy $R1 ""
  ; WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSUserName (5) and
  ; WTSDomainName (7).
  System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 5, *p .R2, *i .R3) i .R4'
  ${If} $R4 <> 0
    System::Call 'kernel32::lstrcpynW(w .R5, p R2, i ${NSIS_MAX_STRLEN})'
    System::Call 'wtsapi32::WTSFreeMemory(p R2)'
    System::Call 'wtsapi32::WTSQuerySessionInformationW(p 0, i -1, i 7, *p .R2, *i .R3) i .R4'
    ${If} $R4 <> 0
      System::Call 'kernel32::lstrcpynW(w .R3, p R2, i ${NSIS_MAX_STRLEN})'
      System::Call 'wtsapi32::WTSFreeMemory(p R2)'
      ${If} $R3 != ""
        StrCpy $R5 "$R3\$R5"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R4 <> 0
  ${AndIf} $R5 != ""
    StrCpy $R1 $R5
    System::Alloc 512
    Pop $R2
    System::Call 'advapi32::LookupAccountNameW(p 0, w R5, p R2, *i 512, w .R3, *i ${NSIS_MAX_STRLEN}, *i .R4) i .R4'
    ${If} $R4 <> 0
      System::Call 'advapi32::ConvertSidToStringSidW(p R2, *p .R3) i .R4'
      ${If} $R4 <> 0
        System::Call 'kernel32::lstrcpynW(w .R0, p R3, i ${NSIS_MAX_STRLEN})'
        System::Call 'kernel32::LocalFree(p R3)'
      ${EndIf}
    ${EndIf}
    System::Free $R2
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd

; $GameDataFolder: whose data a purge concerns. $R0 the install mode
; (AllUsers or CurrentUser), $R1 this process's user's SID, $R2 the
; session's user's SID, $R3 that user's name, $R4 this process's user's
; roaming folder. A per-user install belongs to the user it runs as; a
; per-machine uninstall purges only when it runs as the session's user.
Function ${UN}ChooseGameDataFolder
  StrCpy $GameDataFolder $R4
  StrCpy $GameDataWhy ""
  ${If} $R0 == "AllUsers"
    ${If} $R2 == ""
      StrCpy $GameDataFolder ""
      StrCpy $GameDataWhy "no user is signed in to this session"
    ${ElseIf} $R1 != $R2
      StrCpy $GameDataFolder ""
      StrCpy $GameDataWhy "the uninstall runs under another account than $R3, who is signed in"
    ${EndIf}
  ${EndIf}
FunctionEnd

!undef GAME_DATA_UN
!macroend
