trigger tD_ROOM on ROOM for DELETE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
update VISIT
set VISIT.ROOM_FLOOR = NULL,VISIT.ROOM_NO = NULL
from deleted, VISIT
where deleted.FLOOR_NO = VISIT.ROOM_FLOOR
  and deleted.ROOM_NO = VISIT.ROOM_NO
  and VISIT.ROOM_FLOOR is not null 
  and VISIT.ROOM_NO is not null 

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
