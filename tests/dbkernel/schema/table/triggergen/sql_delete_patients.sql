trigger tD_PATIENTS on PATIENTS for DELETE as
begin
declare  @errno   int,
         @numrows int,
         @errmsg  varchar(255),
         @errchild  varchar(255),
         @errparent  varchar(255)
set @numrows = @@rowcount
if @numrows = 0 or dbo.TriggersEnabled() = 0
  return
Declare @EXTERNAL_USER_ID int
select @EXTERNAL_USER_ID = USER_ID From KRN_SYS_SESSIONS with (nolock)
where SESSION_ID = @@SPID
insert KRN_SYS_DELETE_TRACE(TABLE_NAME, REC_ID, KRN_GUID, EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID)
select 'PATIENTS', PATIENTS_ID, KRN_GUID, @EXTERNAL_USER_ID, KRN_CREATE_DATABASE_ID
from deleted

update REC_VERSION set VERSION_GUID = NEWID(),ISDELETED = 1
from REC_VERSION,deleted
where REC_VERSION.TABLE_NAME = 'PATIENTS' and  deleted.PATIENTS_ID = REC_VERSION.UNIREC_ID

return

usererror:
  raiserror (100000, 16, 1, @errmsg)
  rollback transaction
  return

error:
  raiserror (@errno, 16, 1, @errparent, @errchild)
  rollback transaction
end
