if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dm_CheckBalanceAfterDoc]') and OBJECTPROPERTY(id, N'IsProcedure') = 1)
drop procedure [dbo].[dm_CheckBalanceAfterDoc]
GO
CREATE PROCEDURE dbo.dm_CheckBalanceAfterDoc
  @DM_DOC_ID int,
  @TRANSFER_ACCEPTED_DATE_START datetime,
  @TO_ACCEPT int,
  @RES_OK int output,
  @RES_ERROR_LOTS_ID int output,
  @RES_ERROR_TRANSFERS_ID int output,
  @RES_ERROR_UNIT_QNT_BALANCE numeric(20,10) output,
  @RES_ERROR_UNIT_QNT_TRANSFER numeric(20,10) output
AS
BEGIN
  -- The balance check of every movement of a document about to be accepted
  -- (@TO_ACCEPT = 1: its goods leave the warehouses it takes them from) or
  -- to lose its acceptance (its goods leave the warehouses it brought them
  -- into); the first movement that would leave a lot short stops it.
  set nocount on
  declare @TRANSFER_ACCEPTED_DATE int, @SERVER_DATETIME datetime, @START_DATETIME datetime,
          @TRANSFERS_ID int, @WAREHOUSES_ID int, @LOTS_ID int, @UNIT_QNT numeric(20,10)

  select @RES_OK = 1, @RES_ERROR_LOTS_ID = 0, @RES_ERROR_TRANSFERS_ID = 0,
         @RES_ERROR_UNIT_QNT_BALANCE = 0, @RES_ERROR_UNIT_QNT_TRANSFER = 0
  set @TRANSFER_ACCEPTED_DATE = datediff(day, 0, @TRANSFER_ACCEPTED_DATE_START)
  set @SERVER_DATETIME = GetDate()
  set @SERVER_DATETIME = DateAdd(ms, -DatePart(ms, @SERVER_DATETIME), @SERVER_DATETIME)

  declare DocTransfers cursor local fast_forward for
    select t.DM_TRANSFERS_ID,
           case when @TO_ACCEPT = 1 then t.TRANSFER_WH_OUT else t.TRANSFER_WH_IN end,
           t.DM_LOTS_ID, t.QUANTITY * t.MEASURE_FACTOR
      from DM_TRANSFERS t
     where t.DM_DOC_ID = @DM_DOC_ID
     order by t.DM_TRANSFERS_ID

  open DocTransfers
  fetch next from DocTransfers into @TRANSFERS_ID, @WAREHOUSES_ID, @LOTS_ID, @UNIT_QNT
  while @@fetch_status = 0
  begin
    set @START_DATETIME = @SERVER_DATETIME
    exec dm_CheckBalanceAfterTransfer @WAREHOUSES_ID, @LOTS_ID, @TRANSFER_ACCEPTED_DATE, @START_DATETIME,
         @TRANSFERS_ID, @UNIT_QNT, @RES_OK output, @RES_ERROR_TRANSFERS_ID output, @RES_ERROR_UNIT_QNT_BALANCE output
    if @RES_OK = 0
    begin
      select @RES_ERROR_LOTS_ID = @LOTS_ID, @RES_ERROR_UNIT_QNT_TRANSFER = @UNIT_QNT
      break
    end
    fetch next from DocTransfers into @TRANSFERS_ID, @WAREHOUSES_ID, @LOTS_ID, @UNIT_QNT
  end
  close DocTransfers
  deallocate DocTransfers
END
