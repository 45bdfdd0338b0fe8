trigger tD_SLOT on SLOT for DELETE as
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
set VISIT.SLOT_DAY = NULL,VISIT.SLOT_NO = NULL
from deleted, VISIT
where deleted.DAY_NO = VISIT.SLOT_DAY
  and deleted.SLOT_NO = VISIT.SLOT_NO
  and VISIT.SLOT_DAY is not null 
  and VISIT.SLOT_NO is not null 

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
