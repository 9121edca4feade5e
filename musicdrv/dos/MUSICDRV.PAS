{ SPDX-License-Identifier: GPL-2.0-or-later }
{ MUSICDRV.PAS: the background music player for Turbo Pascal programs.

  The unit opens the player before the program's own code runs and closes
  it on every way out of the program, a run-time error included: while it
  is open the system timer runs about 274 times faster than usual. Halt a
  melody that may still be playing before the program ends, or its note
  sounds on.

  A melody image is a melody file's bytes in memory: the 32-byte signature
  field, the note count, the tempo, two bytes a note. SetMusic takes the
  address of its first byte; the image must stay where it is while the
  player uses it. Used together with Crt, the unit named later in the uses
  clause gives Sound and NoSound. }

unit MusicDrv;

interface

{ The speaker at Hz (19 and up); Nosound switches it off. }
procedure Sound(Hz: Word);
procedure Nosound;

procedure OpenMusic;
procedure CloseMusic;

{ Selects the image at Segm:Offs. SizeMusic gives its note count, or 0 when
  the image fails the player's checks. }
procedure SetMusic(Segm, Offs: Word);
function SizeMusic: Integer;

{ Plays notes FromNote..ToNote (counted from 1) in the background.
  WhereMusic is the note now sounding, 0 once the last one has ended; after
  HaltMusic it is the note that was cut off. }
procedure RunMusic(FromNote, ToNote: Integer);
function WhereMusic: Word;
procedure HaltMusic;

{ Player ticks since the player was loaded: 256 to a whole note at the
  selected melody's tempo. }
function TimeCounter: LongInt;

implementation

{$L MUSICDRV.OBJ}

procedure Sound(Hz: Word); external;
procedure Nosound; external;
procedure OpenMusic; external;
procedure CloseMusic; external;
procedure SetMusic(Segm, Offs: Word); external;
function SizeMusic: Integer; external;
procedure RunMusic(FromNote, ToNote: Integer); external;
function WhereMusic: Word; external;
procedure HaltMusic; external;
function TimeCounter: LongInt; external;

var
  ExitSave: Pointer;

{$F+}
procedure MusicExit;
begin
  ExitProc := ExitSave;
  CloseMusic;
  { Whatever ended the program, it ends as a normal one. }
  ExitCode := 0;
  ErrorAddr := nil;
end;
{$F-}

begin
  OpenMusic;
  ExitSave := ExitProc;
  ExitProc := @MusicExit;
end.
