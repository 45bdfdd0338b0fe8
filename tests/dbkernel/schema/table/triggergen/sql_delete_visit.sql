trigger tD_VISIT on VISIT for DELETE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
if exists(
  select 1 from deleted D
    inner join SLOT Z with (nolock)
      on Z.DAY_NO = D.SLOT_DAY
     and Z.SLOT_NO = D.SLOT_NO)
begin
  select @errno  = 51002, @errchild = 'SLOT', @errparent = 'VISIT'
  goto error
end

Declare @EXTERNAL_USER_ID int
select @EXTERNAL_USER_ID = USER_ID From KRN_SYS_SESSIONS with (nolock)
where SESSION_ID = @@SPID
insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID, KRN_GUID, EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID)
select 'VISIT', VISIT_ID, KRN_GUID, @EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID
from deleted

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
