create or replace trigger tI_HOOKED  after INSERT on HOOKED for each row
declare  numrows integer;
         @Count int,
         @Name varchar(30)
begin

select @Count = count(*) from inserted
if @Count > 10
  return

end;
