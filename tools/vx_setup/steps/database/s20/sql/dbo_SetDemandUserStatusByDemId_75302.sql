ALTER PROCEDURE [dbo].[SetDemandUserStatusByDemId]
  @demID INT
AS
BEGIN
  SET NOCOUNT ON
  declare @StateCount int, @State int

  -- a line neither satisfied nor settled by hand leaves the demand without a user state
  if exists(select * from DM_DEM_GOODS
             where DM_DEMANDS_ID = @demID
               and ISNULL(DEM_GOOD_STATE, 'N') <> 'S'
               and ISNULL(DEM_GOOD_USER_STATE, 0) = 0)
    set @State = 0
  else
  begin
    -- one user state of all lines is the demand's, different ones count as satisfied by hand
    select @StateCount = count(distinct ISNULL(DEM_GOOD_USER_STATE, 0)), @State = max(ISNULL(DEM_GOOD_USER_STATE, 0))
      from DM_DEM_GOODS
     where DM_DEMANDS_ID = @demID
    set @State = case when @StateCount = 0 then 0 when @StateCount = 1 then @State else 1 end
  end

  update DM_DEMANDS set DEMAND_USER_STATE = @State where DM_DEMANDS_ID = @demID

  -- and the states by the documents
  exec SetDemandStatusByDemId @demID
END
