create or replace trigger tU_HOOKED after update on HOOKED for each row
@Changed int
begin

if update(HOOKED_ID)
  select @Changed = 1

end;
